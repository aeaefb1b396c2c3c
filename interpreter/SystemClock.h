#pragma once
#include "interpreter/Clock.h"
#include <QElapsedTimer>
#include <QTimer>

// The real millisecond clock: a monotonic timer read as a free-running 32-bit counter, and a
// sleep that gives the processor away.
class SystemClock : public Clock {
public:
    SystemClock();
    quint32 now() const override;
    void sleep(int ms) override;

private:
    QElapsedTimer timer_;
};

// A pump with no events of its own, for a window whose run a TimerDriver drives: the window's
// events run in the application's loop, never inside a call of the run.
class NoEventPump : public EventPump {
public:
    void processPending() override {}
};

// Lets the application's pending events run (keys, menus, timers, the network client), and
// sleeps in the event loop until the next of them: a waiting run costs no processor time.
class ApplicationEventPump : public EventPump {
public:
    ApplicationEventPump();
    void processPending() override;
    void sleepUntilEvent(Clock& clock, int ms) override;
    bool sleepsUntilDue() const override { return true; }

private:
    // Ends a sleep when no event has come by then; one timer for every sleep, a precise one,
    // so that the pauses between lines keep their length.
    QTimer deadline_;
};
