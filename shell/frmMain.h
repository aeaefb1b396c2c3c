#pragma once
#include "interpreter/Clock.h"
#include "interpreter/Session.h"
#include "model/ProgramStore.h"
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
class LineControl;
class ListBoxEx;
class Interpreter;
class IoBoard;
class Dispatcher;
class FileOperations;
class FileWindow;
class KeyMap;
class NetworkLink;
class NetworkClient;
class PanelModel;
class PictureWindows;

// The main window. It owns the controls and renders the panel model; keys, clicks and menu
// items go to the editor. Controls keep their system names as object names.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // messages and board may be given by a test; otherwise the window makes the real ones.
    explicit frmMain(Messages* messages = nullptr, IoBoard* board = nullptr,
                     QWidget* parent = nullptr);
    ~frmMain() override;

    // ---- the program and the state the whole system shares ----
    Session& session() { return session_; }
    const Session& session() const { return session_; }
    ProgramStore& store() { return store_; }
    const ProgramStore& store() const { return store_; }
    PanelModel& panel() { return *panel_; }
    const PanelModel& panel() const { return *panel_; }

    // ---- services ----
    Messages& messages() { return *messages_; }
    IoBoard& board() { return *board_; }
    Clock& clock() { return *clock_; }
    EventPump& pump() { return *pump_; }
    Interpreter& interpreter() { return *interpreter_; }
    Dispatcher& editor() { return *editor_; }
    FileOperations& files() { return *files_; }
    NetworkLink& network() { return *network_; }
    // The flowchart and the timing chart, with the record of every run.
    PictureWindows& pictures() { return *pictures_; }
    // The open file window, while FileWindowOpen.
    FileWindow* fileWindow() const { return fileWindow_; }
    NetworkClient* networkClient() { return zekonet_.get(); }
    // Takes the client for the window's life and routes its events to the network link.
    void setNetworkClient(std::unique_ptr<NetworkClient> client);
    // Lets a test run the window in virtual time.
    void setTimeSeams(Clock* clock, EventPump* pump);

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

    // The rebuild of the view in the present mode, with the line count.
    void ChangListBox();

    static QStringList PresetProgram();
    // News that asks nothing (the network, the board): in the message strip during a run, so
    // the run goes on; otherwise in one box that never holds anything up, a newer piece of
    // news taking the place of the older. aboutNetwork: the strip line goes when the
    // network's state changes.
    void showNotice(Messages::Icon icon, const QString& text, bool aboutNetwork);
    // The notice box while it is open, else nullptr.
    QMessageBox* noticeBox() const;

    // Ends the application; a test may put its own action here.
    std::function<void()> onQuit;
    bool shortStartUp = false; // the executable runs under the name "ZEKOWIN"

signals:
    void helpRequested();
    void aboutRequested();

protected:
    // The quit question and the unload (shell/frmMainClose.cpp).
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Hosts;
    class BoardNotices;

    void createControls();
    void createMenus();
    void connectPanel();
    void applyLayout(int index);
    double fitScreenScale() const;
    void makeInterpreter();
    static QString BoardChoice();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- rendering of the panel model ----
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

    Session session_;
    ProgramStore store_;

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
    QLabel* lblNetwork = nullptr;    // the class network's state, right in the label row
    QLabel* lblReason = nullptr;     // the message strip
    QListWidget* lstDummy = nullptr; // the store's focus holder, out of sight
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
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<EventPump> ownPump_;
    Messages* messages_ = nullptr;
    IoBoard* board_ = nullptr;
    Clock* clock_ = nullptr;
    EventPump* pump_ = nullptr;

    std::unique_ptr<PanelModel> panel_;
    std::unique_ptr<Hosts> hosts_;
    std::unique_ptr<Interpreter> interpreter_;
    std::unique_ptr<Dispatcher> editor_;
    std::unique_ptr<KeyMap> keys_;
    std::unique_ptr<FileOperations> files_;
    FileWindow* fileWindow_ = nullptr;
    std::unique_ptr<NetworkClient> zekonet_;
    std::unique_ptr<NetworkLink> network_;
    PictureWindows* pictures_ = nullptr; // a child of the window
};
