#pragma once
#include "interpreter/Clock.h"
#include "platform/core/IoBoard.h"
#include <QList>
#include <QStringList>
#include <functional>

class frmMain;

// A board that keeps every word written to it; its input bit is set by the test.
struct RecordingBoard : IoBoard {
    void OutputWord(quint16 port, quint16 value) override {
        Q_UNUSED(port);
        words.append(value);
    }
    quint16 InputWord(quint16) override { return input; }
    // How often output 1 went from off to on.
    int risesOfOutput1() const;

    QList<quint16> words;
    quint16 input = 0;
};

// Time that moves only when the program sleeps.
struct VirtualClock : Clock {
    quint32 now() const override { return t; }
    void sleep(int ms) override { t += quint32(qMax(ms, 0)); }
    quint32 t = 0;
};

// Runs scripted actions once their virtual time has come; onPass sees every pass.
struct ScriptedPump : EventPump {
    explicit ScriptedPump(VirtualClock& clock) : clock(clock) {}
    void processPending() override;
    void at(quint32 ms, std::function<void()> action) { actions.append({ms, std::move(action)}); }

    VirtualClock& clock;
    QList<QPair<quint32, std::function<void()>>> actions;
    std::function<void()> onPass;
};

// Shows the window, makes it the active one and lets its focus settle.
bool ShowActive(frmMain& w);

// Real keys through the window's own event path: shortcuts on press, then the focus control.
void Press(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Release(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Tap(frmMain& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1);

// The function-button captions, left to right.
QStringList Captions(const frmMain& w);
