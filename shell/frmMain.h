#pragma once
#include "platform/core/Messages.h"
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QMessageBox;
class QPushButton;
class ChoiceWindow;
class FileWindow;
class IoBoard;
class KeyMap;
class LineControl;
class ListBoxEx;
class PictureWindows;
class frmMainHost;
class Workbench;

// The main window. It owns the controls and renders the panel model of its workbench; keys,
// clicks and menu items go to the editor. Controls keep their system names as object names.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // messages and board may be given by a test; otherwise the window makes the real ones.
    explicit frmMain(Messages* messages = nullptr, IoBoard* board = nullptr,
                     QWidget* parent = nullptr);
    ~frmMain() override;

    // The session, the program, the panel model, the interpreter, the file operations, the
    // network link and the editor, and the services they share.
    Workbench& workbench() { return *bench_; }
    const Workbench& workbench() const { return *bench_; }
    // The flowchart and the timing chart, with the record of every run.
    PictureWindows& pictures() { return *pictures_; }
    // The open file window, while FileWindowOpen.
    FileWindow* fileWindow() const;

    // ---- layout ----
    void SetMainFormControls640();
    void SetMainFormControls800();
    void SetMainFormControls1024();
    int windowSizeIndex() const { return sizeIndex_; }
    // 0 to 2 the listed sizes, 3 the largest scaled to the screen.
    void chooseWindowSize(int index);
    // The size the pupil chose last time (kept in the settings), chosen again.
    void restoreWindowSize();
    // Twips per pixel in x and y; taken from the screen, or set by a test before a layout.
    void setTwipsPerPixel(int tx, int ty) {
        twipsX_ = tx;
        twipsY_ = ty;
    }

    static QStringList PresetProgram();
    // News that asks nothing (the network, the board): in the message strip during a run, so
    // the run goes on; otherwise in one box that never holds anything up, a newer piece of
    // news taking the place of the older. aboutNetwork: the strip line goes when the
    // network's state changes.
    void showNotice(Messages::Icon icon, const QString& text, bool aboutNetwork);
    // The notice box while it is open, else nullptr.
    QMessageBox* noticeBox() const;
    // The class chosen in the class dialog (0 "クラスなし", 1 to 15), shown in the strip.
    void showClass(int classIndex);

    // Ends the application; a test may put its own action here.
    std::function<void()> onQuit;
    bool shortStartUp = false; // the executable runs under the name "ZEKOWIN"

signals:
    void helpRequested();
    void aboutRequested();

protected:
    // The quit question and the unload (frmMainClose.cpp).
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class BoardNotices;

    // The controls and their places (frmMainLayout.cpp).
    void createControls();
    void applyLayout(int index);
    double fitScreenScale() const;
    // The menu bar (frmMainMenus.cpp).
    void createMenus();
    static QString BoardChoice();
    // Where the settings keep the pupil's window size.
    static QString WindowSizeKey();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- rendering of the panel model (frmMainRender.cpp) ----
    void connectPanel();
    void renderCaptions();
    void renderButtons();
    void renderChoice(int window, bool takeFocus);
    void renderLabels();
    void renderLamps();
    void renderRunMenu();
    void renderOptions();
    void renderBoard();
    void renderNetwork();
    void renderTools();
    void quitApplication();

    // ---- controls ----
    std::array<ChoiceWindow*, 2> ctlWindow{};
    std::array<QListWidget*, 2> lstOder{};
    std::array<QStringList, 2> shownChoices_{};
    QFrame* picFunctionBack = nullptr;
    std::array<QPushButton*, 10> cmdFunction{};
    std::array<int, 10> shownButtonColours_{};
    std::array<QLabel*, 10> lblFunction{};
    std::array<QLabel*, 8> lblOutput{};
    std::array<LineControl*, 8> linOutput1{};
    std::array<LineControl*, 8> linOutput2{};
    std::array<int, 8> shownLampColours_{};
    QLabel* imgIO = nullptr;
    QLabel* lblBoard = nullptr;
    QLabel* lblInput = nullptr;
    LineControl* linInput = nullptr;
    std::array<QLabel*, 2> lblProgram{};
    QLabel* lblFileName = nullptr;
    QLabel* lblList = nullptr;
    QLabel* lblNetwork = nullptr;       // the class network's state, right in the label row
    QLabel* lblReason = nullptr;        // the message strip
    QPushButton* cmdReceived = nullptr; // the notice of classmates' programs, beside lblNetwork
    QLabel* lblClass = nullptr;         // the class chosen, beside lblNetwork
    QPushButton* cmdWaiting = nullptr;  // opens a program that waits in the outbox
    QListWidget* lstDummy = nullptr;    // the store's focus holder, out of sight
    ListBoxEx* lstMain = nullptr;
    std::array<LineControl*, 2> linMenu{};

    // ---- menus ----
    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuRun = nullptr;
    QAction* mnuRunAction = nullptr; // the Run menu's title in the menu bar
    QAction* mnuCancel = nullptr;    // "停止(&C)" on the menu bar itself
    QAction* mnuUndo = nullptr;
    QAction* mnuRedo = nullptr;
    QMenu* mnuOption = nullptr;
    QMenu* mnuHelp = nullptr;
    std::array<QAction*, 4> mnuWindowSize{};
    std::array<QAction*, 2> mnuTimeOperation{};
    // The Run menu's items of the sibling tools, by the codes PanelModel::ToolCodes.
    std::array<QAction*, 3> mnuTools{};

    int sizeIndex_ = 0;
    bool shownBefore_ = false;
    int twipsX_ = 15;
    int twipsY_ = 15;

    std::unique_ptr<Messages> ownMessages_;
    std::unique_ptr<Messages> boardNotices_;
    QPointer<QMessageBox> noticeBox_;
    std::unique_ptr<IoBoard> ownBoard_;
    Messages* messages_ = nullptr;
    IoBoard* board_ = nullptr;

    std::unique_ptr<frmMainHost> host_;
    std::unique_ptr<Workbench> bench_;
    PictureWindows* pictures_ = nullptr; // a child of the window
    double pictureScale_ = 1.0;          // the text's size against the normal size
    std::unique_ptr<KeyMap> keys_;
};
