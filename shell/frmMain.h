#pragma once
#include "interpreter/Clock.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "model/ProgramStore.h"
#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class ChoiceWindow;
class LineControl;
class ListBoxEx;
class Interpreter;
class IoBoard;
class Messages;
class Dispatcher;
class FileOperations;
class FileWindow;
class NetworkLink;
class NetworkClient;

// The main window. It owns the controls, the program and the shared state, and forwards
// events; the logic lives in the subsystem folders. Controls keep their system names.
class frmMain : public QMainWindow, public RunPanel {
    Q_OBJECT
public:
    // messages and board may be given by a test; otherwise the window makes the real ones.
    explicit frmMain(Messages* messages = nullptr, IoBoard* board = nullptr,
                     QWidget* parent = nullptr);
    ~frmMain() override;

    // ---- shared state ----
    Session session;
    ProgramStore store;

    // ---- controls ----
    std::array<ChoiceWindow*, 2> ctlWindow{};
    std::array<QListWidget*, 2> lstOder{};
    QFrame* picFunctionBack = nullptr;
    std::array<QPushButton*, 10> cmdFunction{};
    std::array<QLabel*, 10> lblFunction{};
    std::array<QLabel*, 8> lblOutput{};
    std::array<LineControl*, 8> linOutput1{};
    std::array<LineControl*, 8> linOutput2{};
    QLabel* imgIO = nullptr;
    QLabel* lblInput = nullptr;
    LineControl* linInput = nullptr;
    std::array<QLabel*, 2> lblProgram{};
    QLabel* lblFileName = nullptr;
    QLabel* lblList = nullptr;
    QListWidget* lstDummy = nullptr; // the store's focus holder, out of sight
    ListBoxEx* lstMain = nullptr;
    std::array<LineControl*, 2> linMenu{};

    // ---- menus ----
    QMenu* mnuFile = nullptr;
    QMenu* mnuEdit = nullptr;
    QMenu* mnuRun = nullptr;
    QAction* mnuRunAction = nullptr; // the Run menu's title in the menu bar
    QAction* mnuCancel = nullptr;    // "停止(&C)" on the menu bar itself
    QMenu* mnuOption = nullptr;
    QMenu* mnuHelp = nullptr;
    std::array<QAction*, 3> mnuWindowSize{};
    std::array<QAction*, 2> mnuTimeOperation{};

    // ---- services ----
    Messages& messages() { return *messages_; }
    IoBoard& board() { return *board_; }
    Clock& clock() { return *clock_; }
    EventPump& pump() { return *pump_; }
    Interpreter& interpreter() { return *interpreter_; }
    // Lets a test run the window in virtual time.
    void setTimeSeams(Clock* clock, EventPump* pump);

    // ---- layout (layout/) ----
    void SetMainFormControls640();
    void SetMainFormControls800();
    void SetMainFormControls1024();
    int windowSizeIndex() const { return sizeIndex_; }
    void chooseWindowSize(int index);
    // Twips per pixel in x and y; taken from the screen, or set by a test before a layout.
    void setTwipsPerPixel(int tx, int ty) {
        twipsX_ = tx;
        twipsY_ = ty;
    }
    int twipsPerPixelX() const { return twipsX_; }

    // Button colours and lamp colours as colour values, for the panel and its tests.
    void setButtonColour(int i, int colour);
    int buttonColour(int i) const { return buttonColours_[i]; }
    int lampColour(int i) const { return lampColours_[i]; }
    int inputLampColour() const { return inputLampColour_; }

    // The rebuild of the view in the present mode, with lblList.
    void ChangListBox();

    // ---- RunPanel ----
    void paintOutputLamp(int i, bool on) override;
    void paintInputLamp(bool on) override;
    void paintInputWire(bool on) override;
    void showInputLamp(bool shown) override;
    void showRunMenu(bool runMenuShown) override;
    QString heading() const override;
    void setHeading(const QString& text) override;
    void setFileNameLabel(const QString& text) override;
    void setListCount(int n) override;
    void setKeyPreview(bool on) override;
    void resetPanel(bool reloadCaptions) override;
    void quitApplication() override;

    bool keyPreview() const { return keyPreview_; }

    static constexpr int MajorVersion = 4;
    static constexpr int MinorVersion = 41;
    static QStringList PresetProgram();
    // Ends the application; a test may put its own action here.
    std::function<void()> onQuit;

signals:
    void helpRequested();
    void aboutRequested();

public:
    // ---- editor (editor/) ----
    std::unique_ptr<Dispatcher> editor;

    // ---- files (files/) ----
    std::unique_ptr<FileOperations> files;
    FileWindow* fileWindow = nullptr; // the open file window, while FileWindowOpen

    // ---- network (network/) ----
    std::unique_ptr<NetworkClient> zekonet;
    // Takes the client for the window's life and routes its events to the network link.
    void setNetworkClient(std::unique_ptr<NetworkClient> client);
    std::unique_ptr<NetworkLink> network;

    // ---- start-up and shell (shell/) ----
    bool shortStartUp = false; // the executable runs under the name "ZEKOWIN"

protected:
    // The quit question and the unload (shell/frmMainClose.cpp).
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void createMenus();
    void applyLayout(int index);
    void makeInterpreter();
    static QString BoardChoice();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintLabel(QLabel* label, int colour);

    int sizeIndex_ = 0;
    bool shownBefore_ = false;
    int twipsX_ = 15;
    int twipsY_ = 15;
    std::array<int, 10> buttonColours_{};
    std::array<int, 8> lampColours_{};
    int inputLampColour_ = 0;

    std::unique_ptr<Messages> ownMessages_;
    std::unique_ptr<IoBoard> ownBoard_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<EventPump> ownPump_;
    Messages* messages_ = nullptr;
    IoBoard* board_ = nullptr;
    Clock* clock_ = nullptr;
    EventPump* pump_ = nullptr;
    std::unique_ptr<Interpreter> interpreter_;
    bool keyPreview_ = true;
};
