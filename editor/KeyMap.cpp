#include "editor/KeyMap.h"
#include "editor/Dispatcher.h"
#include "model/StringTable.h"
#include "platform/ChoiceWindow.h"
#include "platform/ListBoxEx.h"
#include "shell/frmMain.h"
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

KeyMap::KeyMap(frmMain& main, Dispatcher& dispatcher) : main_(main), dispatcher_(dispatcher) {
    // Every control that can hold the focus shows its keys to the window first; the window
    // itself gets the keys sent to it and those its controls pass up.
    main_.installEventFilter(this);
    main_.lstDummy->installEventFilter(this);
    main_.lstMain->installEventFilter(this);
    for (int i = 0; i < 2; ++i) {
        main_.lstOder[i]->installEventFilter(this);
        connect(main_.lstOder[i], &QListWidget::itemDoubleClicked, this,
                [this, i] { dispatcher_.PickChoice(i); });
        connect(main_.ctlWindow[i], &ChoiceWindow::notification, this,
                [this] { dispatcher_.ResetPanel(true); });
    }
    for (int i = 0; i < 10; ++i) {
        main_.cmdFunction[i]->installEventFilter(this);
        connect(main_.cmdFunction[i], &QPushButton::clicked, this,
                [this, i] { cmdFunction_Click(i); });
    }
}

int KeyMap::choiceListIndex(const QObject* watched) const {
    for (int i = 0; i < 2; ++i)
        if (watched == main_.lstOder[i])
            return i;
    return -1;
}

bool KeyMap::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (main_.keyPreview() && keyDown(key))
            return true;
        const int window = choiceListIndex(watched);
        return window >= 0 && choiceListKeyDown(window, key);
    }
    case QEvent::KeyRelease:
        return main_.keyPreview() && keyUp(static_cast<const QKeyEvent&>(*event));
    case QEvent::ShortcutOverride:
        // Alt alone would arm the menu bar, which takes the focus on its release: the window
        // keeps Alt and F10 for itself.
        if (main_.keyPreview() && keepsFromMenuBar(static_cast<const QKeyEvent&>(*event))) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::Show:
        // The menu bar, made after this map, watches the window too; installed again, this
        // filter runs first. Queued, so the window's list of filters is not changed while it
        // is being walked.
        if (watched == &main_)
            QMetaObject::invokeMethod(
                this, [this] { main_.installEventFilter(this); }, Qt::QueuedConnection);
        return false;
    case QEvent::FocusIn:
        if (watched == main_.lstDummy)
            lstDummy_GotFocus();
        return false;
    case QEvent::MouseButtonRelease:
        // The function buttons never keep the focus; the holder passes it on.
        if (qobject_cast<QPushButton*>(watched))
            main_.lstDummy->setFocus();
        return false;
    default:
        return false;
    }
}

bool KeyMap::keepsFromMenuBar(const QKeyEvent& event) const {
    if (event.key() == Qt::Key_Alt)
        return (event.modifiers() & ~Qt::AltModifier) == 0;
    return event.key() == Qt::Key_F10;
}

// A key that a control passes up reaches the window a second time; everything done here
// for a key that is not consumed can safely happen twice.
bool KeyMap::keyDown(const QKeyEvent& event) {
    if ((event.key() == Qt::Key_Shift || (event.modifiers() & Qt::ShiftModifier)) &&
        dispatcher_.firstPageShowing())
        dispatcher_.SetFunctionCaptions(201);
    // F10 would otherwise hand the focus to the menu bar.
    return event.key() == Qt::Key_F10;
}

bool KeyMap::keyUp(const QKeyEvent& event) {
    // Held keys repeat their key-ups; only the real release counts.
    if (event.isAutoRepeat())
        return event.key() == Qt::Key_F7 || event.key() == Qt::Key_F10;
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    bool consumed = true;
    switch (event.key()) {
    case Qt::Key_F7:
        // With Shift the press was the insert command; the release adds nothing.
        if (!shift) {
            main_.session.RunActive = !main_.session.RunActive;
            dispatcher_.DoFunction(6);
        }
        break;
    case Qt::Key_F10:
        dispatcher_.DoFunction(shift ? 19 : 9);
        break;
    case Qt::Key_Escape:
        main_.session.RunActive = false;
        dispatcher_.ResetPanel(true);
        break;
    case Qt::Key_Alt:
        break; // releasing Alt alone leaves the focus where it was
    default:
        consumed = false;
        break;
    }
    restoreFirstPage();
    return consumed;
}

// Page 2 stays while the delete or insert window (window 1) is open.
void KeyMap::restoreFirstPage() {
    if (!dispatcher_.firstPageShowing() && !dispatcher_.choiceWindowOpen(1))
        dispatcher_.SetFunctionCaptions(101);
}

void KeyMap::cmdFunction_Click(int i) {
    const QString caption = main_.cmdFunction[i]->text();
    const bool firstPage = caption == LoadResString(101 + i);
    if (i == 6) {
        main_.lstDummy->setFocus();
        if (firstPage) {
            main_.session.RunActive = true;
            dispatcher_.DoFunction(6);
        } else if (caption == QStringLiteral("停止")) {
            main_.session.RunActive = false;
            dispatcher_.ResetPanel(true);
        } else {
            dispatcher_.DoFunction(16);
        }
        return;
    }
    if (firstPage)
        dispatcher_.DoFunction(i);
    else if (i != 4) // the blank button of the second page does nothing
        dispatcher_.DoFunction(i + 10);
}
