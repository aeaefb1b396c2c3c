#include "files/FileHost.h"
#include "files/FileOperations.h"
#include "files/ToolHandOff.h"
#include "model/ProgramView.h"
#include "shell/frmMain.h"
#include <QPushButton>

namespace {

// Colours a function button with a colour value (red + 256 * green + 65536 * blue).
void paintButton(QPushButton* button, int colour) {
    if (!button)
        return;
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, c);
    button->setPalette(palette);
    button->setAutoFillBackground(true);
}

// The file operations' view of the main window.
class MainFileHost : public FileHost {
public:
    explicit MainFileHost(frmMain& main) : main_(main) {}
    Session& session() override { return main_.session; }
    ProgramStore& store() override { return main_.store; }
    Messages& messages() override { return main_.messages(); }
    QWidget* window() override { return &main_; }
    FileWindow*& fileWindow() override { return main_.fileWindow; }
    void changListBox() override { main_.ChangListBox(); }
    void setFileNameLabel(const QString& text) override { main_.setFileNameLabel(text); }
    void setButtonIdle(int index) override {
        paintButton(main_.cmdFunction[index],
                    index < 5 ? Colour::ButtonIdleCyan : Colour::ButtonIdleYellow);
    }
    void resetPanel(bool reloadCaptions) override { main_.resetPanel(reloadCaptions); }
    void processPending() override { main_.pump().processPending(); }

private:
    frmMain& main_;
};

} // namespace

FileOperations::FileOperations(frmMain& main)
    : ownHost_(std::make_unique<MainFileHost>(main)), host_(*ownHost_),
      tools_(std::make_unique<ToolHandOff>(*ownHost_)) {}
