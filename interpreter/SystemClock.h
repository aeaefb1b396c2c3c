#pragma once
#include "interpreter/Clock.h"
#include <QElapsedTimer>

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

// Lets the application's pending events run (keys, menus, timers, the network client), and
// sleeps in the event loop until the next of them: a waiting run costs no processor time.
class ApplicationEventPump : public EventPump {
public:
    void processPending() override;
    void sleepUntilEvent(Clock& clock, int ms) override;
};
