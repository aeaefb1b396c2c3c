#pragma once
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>

class QWidget;

// The tests of a main window on the simulated board, with the messages recorded: each test
// function gets a window of its own, shown and active.
class MainWindowTest : public QObject {
    Q_OBJECT
protected:
    RecordingMessages messages;
    SimulatedBoard board;
    std::unique_ptr<frmMain> w;

    // Puts the lines in the window's program as a load would, the list drawn anew.
    void setProgram(const QStringList& lines);

private slots:
    void init();
    void cleanup();
};

// Shows the window, makes it the active one and lets its focus settle.
bool ShowActive(frmMain& w);

// How often output 1 went from off to on in a row of output words.
int RisesOfOutput1(const QList<quint16>& words);

// Real keys through the window's own event path: shortcuts on press, then the focus control.
void Press(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Release(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Tap(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1);

// The function-button captions, left to right.
QStringList Captions(const frmMain& w);

// Hands the next dialog, once it shows, to answer; gives up after two seconds. The
// returned timer may be deleted to stop waiting.
QPointer<QTimer> AnswerNextDialog(std::function<void(QWidget*)> answer);
