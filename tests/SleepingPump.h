#pragma once
#include "interpreter/Clock.h"
#include "interpreter/VirtualClock.h"
#include <QList>
#include <QMultiMap>
#include <functional>

// The application's pump, which sleeps in the event loop, played on a virtual clock: a sleep
// lasts the ms its timer is asked for (and lateMs more, as a busy machine wakes it), or ends at
// the next scripted event, which then runs. What the timer was asked for and when each sleep
// ended are kept, counted from the pump's start.
struct SleepingPump : EventPump {
    explicit SleepingPump(VirtualClock& clock) : clock_(clock), origin_(clock.now()) {}

    qint32 elapsed() const { return Clock::diff(clock_.now(), origin_); }
    void at(qint32 ms, std::function<void()> action) { events_.insert(ms, std::move(action)); }

    void processPending() override {
        ++passes;
        runDue();
    }
    void sleepUntilEvent(Clock&, int ms) override {
        asked << ms;
        qint32 until = elapsed() + ms + lateMs;
        if (!events_.isEmpty() && events_.firstKey() < until)
            until = qMax(elapsed(), events_.firstKey());
        clock_.advance(quint32(until - elapsed()));
        wokeAt << elapsed();
        runDue();
    }
    bool sleepsUntilDue() const override { return true; }

    int passes = 0;
    int lateMs = 0;
    QList<int> asked;
    QList<qint32> wokeAt;

private:
    void runDue() {
        while (!events_.isEmpty() && events_.firstKey() <= elapsed())
            events_.take(events_.firstKey())();
    }
    VirtualClock& clock_;
    const quint32 origin_;
    QMultiMap<qint32, std::function<void()>> events_;
};
