/*
 * Adapts the main window to the file operations' host: each override forwards to the window's
 * session, store, messages, file window, list box, label, panel or event pump. The constructor at
 * the end makes the file operations own this host and share it with their tool hand-off.
 */
#include "files/FileHost.h"
#include "files/FileOperations.h"
#include "files/ToolHandOff.h"
#include "model/ProgramView.h"
#include "shell/frmMain.h"

namespace {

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
        // Indices 0 to 4 go idle cyan and higher ones yellow, so the load button (8) turns yellow.
        main_.setButtonColour(index, index < 5 ? Colour::ButtonIdleCyan : Colour::ButtonIdleYellow);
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
