#pragma once
#include <QDialog>
#include <array>

class QLabel;
class QPushButton;

// The title window: the splash of the normal start-up and the "ゼコ君について..." box. Each use
// is a fresh instance; its construction is the load (version, opening sound, layout,
// animation).
class frmSplash : public QDialog {
    Q_OBJECT
public:
    // twipsPerPixel: 0 takes the screen's value; a test gives 12 or 15. animate: false skips
    // the outline animation (tests).
    explicit frmSplash(QWidget* owner = nullptr, int twipsPerPixel = 0, bool animate = true);

    QLabel* picture = nullptr;
    QLabel* lblVersion = nullptr;
    std::array<QLabel*, 4> lblMember{};
    QPushButton* cmdOK = nullptr;

    void SetSplashFormControls();
    void AnimateSplash();

    int twipsPerPixel() const { return tx_; }

    // The credits: roles only.
    static QStringList MemberTexts();

private:
    int tx_;
};

// The about box from the help menu: modal, owned by the main window, OK visible.
void ShowAboutBox(QWidget* owner);
