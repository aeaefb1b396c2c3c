#pragma once
#include <QObject>

class QKeyEvent;
class QListWidget;
class frmMain;
class Dispatcher;

// The main window's keys, function buttons and focus holder. The window sees every key before
// the control that has the focus: the function keys that act on release, the second caption
// page while Shift is held, and the keys of the choice lists. Menu shortcuts act on press.
class KeyMap : public QObject {
    Q_OBJECT
public:
    KeyMap(frmMain& main, Dispatcher& dispatcher);

    // The main window's key-down and key-up; true when the key is consumed.
    bool keyDown(const QKeyEvent& event);
    bool keyUp(const QKeyEvent& event);
    // Key-down in the list of a choice window; true when the key is consumed.
    bool choiceListKeyDown(int window, const QKeyEvent& event);
    // A click on function button i, dispatched by the caption it shows.
    void cmdFunction_Click(int i);
    // The focus holder passes the focus on to an open choice window.
    void lstDummy_GotFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int choiceListIndex(const QObject* watched) const;
    bool keepsFromMenuBar(const QKeyEvent& event) const;
    void restoreFirstPage();

    frmMain& main_;
    Dispatcher& dispatcher_;
};
