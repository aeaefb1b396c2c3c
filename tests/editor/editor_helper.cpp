/*
 * Implements the shared helpers of the main-window tests. init builds a fresh frmMain on the
 * SimulatedBoard with newly cleared recorded messages and shows it active, and cleanup destroys it
 * after each test function. Keys go through the window's QWindow handle; Captions reads the ten
 * function buttons; and AnswerNextDialog polls for the next dialog and passes it to a callback.
 */
#include "tests/editor/editor_helper.h"
#include "editor/Workbench.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Counts transitions of bit 0 from off to on, starting as off, so a first word with bit 0 set
// counts. For example, {0,1,1,0,3} gives 2.
int RisesOfOutput1(const QList<quint16>& words) {
    int rises = 0;
    bool on = false;
    for (quint16 word : words) {
        const bool now = word & 1;
        if (now && !on)
            ++rises;
        on = now;
    }
    return rises;
}

void MainWindowTest::init() {
    messages = RecordingMessages();
    // The window gets pointers to the messages and the board. Both are fixture members that live
    // longer than w, which is reset in cleanup.
    w = std::make_unique<frmMain>(&messages, &board);
    QVERIFY(ShowActive(*w));
}

void MainWindowTest::cleanup() {
    w.reset();
}

void MainWindowTest::setProgram(const QStringList& lines) {
    w->workbench().program().reset(lines);
}

bool ShowActive(frmMain& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowActive(&w);
}

void Press(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Sending the key to the window handle, rather than to one widget, lets the application route
    // it as a real key: shortcuts first, then the focus widget.
    QTest::keyPress(w.windowHandle(), key, modifiers);
}

void Release(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyRelease(w.windowHandle(), key, modifiers);
}

// Each repetition is a full press followed by its release.
void Tap(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers, int times) {
    for (int i = 0; i < times; ++i) {
        Press(w, key, modifiers);
        Release(w, key, modifiers);
    }
}

QStringList Captions(const frmMain& w) {
    QStringList captions;
    // FunctionButton is read for indexes 0 to 9, so the list always holds ten captions.
    for (int i = 0; i < 10; ++i)
        captions.append(FunctionButton(w, i)->text());
    return captions;
}

// Polls every 10 ms. A dialog is the active modal widget or, failing that, any visible top-level
// QDialog. The shared counter survives across timeouts, so after 200 empty polls (about two
// seconds) the timer stops without calling answer.
QPointer<QTimer> AnswerNextDialog(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, answer] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Some windows wait in a loop of their own instead of being modal.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!dialog && top->isVisible() && qobject_cast<QDialog*>(top))
                dialog = top;
        // Only polls that find no dialog advance the count.
        if (!dialog && ++*tries < 200)
            return;
        // The timer is stopped and queued for deletion before answer runs, so an event loop inside
        // answer cannot deliver another timeout and answer twice. Once deleted, the returned
        // QPointer reads null.
        timer->stop();
        timer->deleteLater();
        if (dialog)
            answer(dialog);
    });
    timer->start(10);
    return timer;
}
