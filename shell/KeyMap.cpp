#include "shell/KeyMap.h"
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "panel/PanelModel.h"
#include "platform/ChoiceWindow.h"
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

KeyMap::KeyMap(const PanelControls& controls, Workbench& bench)
    : controls_(controls), bench_(bench), panel_(bench.panel()), dispatcher_(bench.editor()) {
    // Every control that can hold the focus shows its keys to the window first; the window
    // itself gets the keys sent to it and those its controls pass up.
    controls_.window->installEventFilter(this);
    controls_.focusHolder->installEventFilter(this);
    controls_.programList->installEventFilter(this);
    for (int i = 0; i < 2; ++i) {
        controls_.choiceLists[i]->installEventFilter(this);
        connect(controls_.choiceLists[i], &QListWidget::itemDoubleClicked, this,
                [this, i] { dispatcher_.PickChoice(i); });
        connect(controls_.choiceWindows[i], &ChoiceWindow::notification, this,
                [this] { dispatcher_.ResetPanel(true); });
    }
    for (int i = 0; i < 10; ++i) {
        controls_.buttons[i]->installEventFilter(this);
        connect(controls_.buttons[i], &QPushButton::clicked, this,
                [this, i] { cmdFunction_Click(i); });
    }
}

int KeyMap::choiceListIndex(const QObject* watched) const {
    for (int i = 0; i < 2; ++i)
        if (watched == controls_.choiceLists[i])
            return i;
    return -1;
}

bool KeyMap::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (panel_.keyPreview() && keyDown(key))
            return true;
        const int window = choiceListIndex(watched);
        return window >= 0 && choiceListKeyDown(window, key);
    }
    case QEvent::KeyRelease:
        return panel_.keyPreview() && keyUp(static_cast<const QKeyEvent&>(*event));
    case QEvent::ShortcutOverride:
        // Alt alone would arm the menu bar, which takes the focus on its release: the window
        // keeps Alt and F10 for itself.
        if (panel_.keyPreview() && keepsFromMenuBar(static_cast<const QKeyEvent&>(*event))) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::Show:
        // The menu bar, made after this map, watches the window too; installed again, this
        // filter runs first. Queued, so the window's list of filters is not changed while it
        // is being walked.
        if (watched == controls_.window)
            QMetaObject::invokeMethod(
                this, [this] { controls_.window->installEventFilter(this); }, Qt::QueuedConnection);
        return false;
    case QEvent::FocusIn:
        if (watched == controls_.focusHolder)
            lstDummy_GotFocus();
        return false;
    case QEvent::MouseButtonRelease:
        // The function buttons never keep the focus; the holder passes it on.
        if (qobject_cast<QPushButton*>(watched))
            controls_.focusHolder->setFocus();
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
        panel_.firstPageShowing())
        dispatcher_.SetFunctionCaptions(PanelModel::SecondPage);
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
        // With Shift the press was the insert command; the release adds nothing. As a code
        // of its own, the stop also clears the message strip.
        if (!shift && panel_.runActive()) {
            panel_.clearReason();
            bench_.stopRun();
        } else if (!shift) {
            bench_.startRun();
        }
        break;
    case Qt::Key_F10:
        dispatcher_.DoFunction(shift ? 19 : 9);
        break;
    case Qt::Key_Escape:
        bench_.stopRun();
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
    if (!panel_.firstPageShowing() && !panel_.choiceOpen(1))
        dispatcher_.SetFunctionCaptions(PanelModel::FirstPage);
}

void KeyMap::cmdFunction_Click(int i) {
    const bool firstPage = panel_.firstPageShowing();
    if (i == PanelModel::RunButton) {
        controls_.focusHolder->setFocus();
        if (!firstPage)
            dispatcher_.DoFunction(16);
        else if (panel_.offersStop())
            bench_.stopRun();
        else
            bench_.startRun();
        return;
    }
    if (firstPage)
        dispatcher_.DoFunction(i);
    else if (i != 4) // the blank button of the second page does nothing
        dispatcher_.DoFunction(i + 10);
}
