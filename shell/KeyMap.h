#pragma once
#include <QObject>
#include <array>
#include <functional>

class QKeyEvent;
class QListWidget;
class QPushButton;
class QWidget;
class ChoiceWindow;
class Dispatcher;
class PanelModel;
class Workbench;

// The controls of the main window whose keys, clicks and focus the key map handles.
struct PanelControls {
    QWidget* window = nullptr;
    QWidget* focusHolder = nullptr; // out of sight; passes the focus on to a choice window
    QWidget* programList = nullptr;
    std::array<ChoiceWindow*, 2> choiceWindows{};
    std::array<QListWidget*, 2> choiceLists{};
    std::array<QPushButton*, 10> buttons{};
    // Sounds the key click when a choice list's selection moves.
    std::function<void()> keyClick;
};

// The main window's keys, function buttons and focus holder. The window sees every key before
// the control that has the focus: the function keys that act on release, the second caption
// page while Shift is held, and the keys of the choice lists. Menu shortcuts act on press.
class KeyMap : public QObject {
    Q_OBJECT
public:
    KeyMap(const PanelControls& controls, Workbench& bench);

    // The main window's key-down and key-up; true when the key is consumed.
    bool keyDown(const QKeyEvent& event);
    bool keyUp(const QKeyEvent& event);
    // Key-down in the list of a choice window; true when the key is consumed.
    bool choiceListKeyDown(int window, const QKeyEvent& event);
    // A click on function button i, dispatched by the page and the state of the panel.
    void cmdFunction_Click(int i);
    // The focus holder passes the focus on to an open choice window.
    void lstDummy_GotFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int choiceListIndex(const QObject* watched) const;
    bool keepsFromMenuBar(const QKeyEvent& event) const;
    void restoreFirstPage();

    PanelControls controls_;
    Workbench& bench_;
    PanelModel& panel_;
    Dispatcher& dispatcher_;
};
