#pragma once
#include "interpreter/RunPanel.h"
#include <QObject>
#include <QStringList>
#include <array>

class Program;
class ProgramView;
struct Session;

// The editing panel as the pupil sees it, held without a window: the caption page, the
// function buttons, the two choice windows, the heading, the labels, the lamps and the run
// menu. The editor, the file operations, the network link and the interpreter change it; the
// main window only renders what it signals.
class PanelModel : public QObject, public RunPanel {
    Q_OBJECT
public:
    enum class ButtonState { Idle, Busy, Stop };
    static constexpr int Buttons = 10;
    // The string ids of the first and second caption page.
    static constexpr int FirstPage = 101;
    static constexpr int SecondPage = 201;
    // Button 6 starts and stops a run; on the second page it inserts a line.
    static constexpr int RunButton = 6;

    // The file-name label follows the program's saved mark.
    PanelModel(Session& session, ProgramView& view, const Program& program,
               QObject* parent = nullptr);

    Session& session() { return session_; }

    // ---- the idle panel ----
    // Requests the stop and brings back the idle panel: run menu, idle highlight, idle colours,
    // dark lamps (the port keeps its word), hidden input lamp, closed choice windows.
    void ResetPanel(bool reloadCaptions);

    // ---- caption pages ----
    void SetFunctionCaptions(int base);
    int captionPage() const { return page_; }
    bool firstPageShowing() const { return page_ == FirstPage; }
    QString caption(int i) const;
    // Button 6 reads "停止": a click stops the run.
    bool offersStop() const { return stopOffered_ && page_ == FirstPage; }

    // ---- function buttons ----
    ButtonState buttonState(int i) const;
    int buttonColour(int i) const;
    void setBusy(int i);
    void setIdle(int i);
    // Button 6 turns into the stop for the whole run.
    void offerStop();
    // Button 6 is busy while a program runs or the insert window is open: every other code is
    // refused then.
    bool runOrInsertBusy() const { return states_[RunButton] != ButtonState::Idle; }

    // ---- choice windows (0 and 1) ----
    // Opens the window with its entries; takeFocus selects the first entry.
    void openChoice(int window, const QString& title, const QStringList& entries, bool takeFocus);
    // The open window takes the focus with its first entry selected.
    void focusChoice(int window);
    bool choiceOpen(int window) const { return choices_.at(size_t(window)).open; }
    QString choiceTitle(int window) const { return choices_.at(size_t(window)).title; }
    const QStringList& choiceEntries(int window) const {
        return choices_.at(size_t(window)).entries;
    }
    // The selected entry: -1, or "", when none is selected (a list can hold the focus without
    // a selection, and that is no pick).
    int selectedRow(int window) const { return choices_.at(size_t(window)).selected; }
    QString selectedEntry(int window) const;
    // The window reports the pupil's selection.
    void setSelectedRow(int window, int row);

    // ---- heading and labels ----
    QString heading() const;
    QString fileNameLabel() const { return fileNameLabel_; }
    // The label as shown: the file name, marked "name *" while the program has changes that
    // are not in the file.
    QString fileNameShown() const;
    int listCount() const { return listCount_; }

    // ---- message strip ----
    // The reason shown beside the beep; the next action clears it.
    QString reason() const { return reason_; }
    void showReason(const QString& text) override;
    // A reason that tells about the class network: it goes when the network's state changes.
    void showNetworkReason(const QString& text);
    void clearReason();
    // Clears the strip only when it tells about the class network.
    void clearNetworkReason();

    // ---- the changed mark ----
    bool programChanged() const;

    // ---- options ----
    // The option "自由時間": time lines come from the free-time dialog.
    bool freeTimeLines() const { return freeTimeLines_; }
    void setFreeTimeLines(bool on);

    // ---- class network ----
    // What the label row tells about the class network; Hidden while no server is set.
    // WrongPassword and NotThisClass: not connected because the server refused the login.
    // WrongPupilPassword: the pupil's own 出席番号 or password was refused.
    // WrongClass: the server serves other classes (servedClasses) than the one chosen.
    enum class NetworkState {
        Hidden,
        NotConnected,
        WrongPassword,
        NotThisClass,
        WrongPupilPassword,
        WrongClass,
        Closed,
        Open
    };
    NetworkState networkState() const { return networkState_; }
    // True when the state (or, for WrongClass, the classes) changed.
    bool setNetworkState(NetworkState state, int chosenClass = 0,
                         const QList<int>& servedClasses = {});
    // For WrongClass: "選んだクラス（４組）とサーバのクラス（３組）が違います。" and what the
    // pupil does about it.
    QString wrongClassText() const;
    // How many hand-ins wait for the teacher's receipt; the label counts them from two on.
    int undelivered() const { return undelivered_; }
    void setUndelivered(int count);
    // "ネット: ..." for the label; "" while hidden.
    QString networkLabel() const;
    // Classmates' programs that came and wait for the pupil to open them.
    int receivedWaiting() const { return receivedWaiting_; }
    void setReceivedWaiting(int count);
    // "届いたプログラム (N)" for the notice; "" while none waits.
    QString receivedNotice() const;

    // ---- sibling tools ----
    // The codes of the commands that hand the program to a sibling tool.
    static constexpr std::array<int, 3> ToolCodes{11, 13, 18};
    // Whether the tool of command code can be found on this computer (until told, it can).
    bool toolAvailable(int code) const;
    void setToolAvailable(int code, bool available);
    // A function button offers its command: false for the button of a missing tool.
    bool buttonEnabled(int i) const;

    // ---- run state ----
    bool runActive() const;
    void setRunActive(bool on);
    bool runMenuShown() const { return runMenuShown_; }
    bool keyPreview() const { return keyPreview_; }
    bool lamp(int i) const { return lamps_.at(size_t(i)); }
    int lampColour(int i) const;
    bool inputLamp() const { return inputLamp_; }
    int inputLampColour() const;
    bool inputWire() const { return inputWire_; }
    bool inputLampShown() const { return inputShown_; }

    // ---- RunPanel ----
    void paintOutputLamp(int i, bool on) override;
    void paintInputLamp(bool on) override;
    void paintInputWire(bool on) override;
    void showInputLamp(bool shown) override;
    void showRunMenu(bool runMenuShown) override;
    bool myCommandMode() const override { return myCommandMode_; }
    void setMyCommandMode(bool on) override;
    void setFileNameLabel(const QString& text) override;
    void setListCount(int n) override;
    void setKeyPreview(bool on) override { keyPreview_ = on; }
    void resetPanel(bool reloadCaptions) override { ResetPanel(reloadCaptions); }
    void quitApplication() override { emit quitRequested(); }

signals:
    void captionsChanged();
    void buttonsChanged();
    // A choice window opened, closed or is to take the focus.
    void choiceChanged(int window, bool takeFocus);
    void labelsChanged();
    void lampsChanged();
    void runMenuChanged();
    void optionsChanged();
    void networkChanged();
    // A sibling tool was found or lost: its menu item and button follow.
    void toolsChanged();
    void reasonChanged();
    // A quit confirmed during a run ends the application at once.
    void quitRequested();

private:
    struct Choice {
        bool open = false;
        QString title;
        QStringList entries;
        int selected = -1;
    };

    Session& session_;
    ProgramView& view_;
    int page_ = FirstPage;
    bool stopOffered_ = false;
    std::array<ButtonState, Buttons> states_{};
    std::array<Choice, 2> choices_{};
    bool myCommandMode_ = false;
    QString fileNameLabel_;
    QString reason_;
    bool reasonAboutNetwork_ = false;
    const Program& program_;
    int listCount_ = 0;
    bool freeTimeLines_ = false;
    bool runMenuShown_ = true;
    bool keyPreview_ = true;
    std::array<bool, 8> lamps_{};
    bool inputLamp_ = false;
    bool inputWire_ = false;
    bool inputShown_ = false;
    NetworkState networkState_ = NetworkState::Hidden;
    int chosenClass_ = 0;
    QList<int> servedClasses_;
    // The served classes' names: "３組", "３組、５組".
    QString servedNames(const QString& separator = QStringLiteral("、")) const;
    int undelivered_ = 0;
    int receivedWaiting_ = 0;
    std::array<bool, ToolCodes.size()> toolsAvailable_{true, true, true};
};
