#pragma once
#include "interpreter/Clock.h"
#include <QList>
#include <functional>

// A clock whose sleep advances time at once: a 40-second wait runs in microseconds. It may
// start anywhere, also just before the 32-bit counter wraps.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(quint32 start = 0) : now_(start) {}
    quint32 now() const override { return now_; }
    void sleep(int ms) override {
        if (ms > 0)
            now_ += quint32(ms);
        slept_ += ms > 0 ? ms : 0;
    }
    void advance(quint32 ms) { now_ += ms; }
    // Sum of every sleep, to tell sleeping from time spent elsewhere.
    qint64 slept() const { return slept_; }

private:
    quint32 now_;
    qint64 slept_ = 0;
};

// Runs scripted actions at virtual times, measured from the clock's reading when the pump was
// made ("press stop at 3000 ms", "input on at 450 ms"). Each pending action runs once, at the
// first event pass at or after its time; onPass runs at every pass.
class ScriptedPump : public EventPump {
public:
    explicit ScriptedPump(const Clock& clock);
    // Runs action at the first event pass at least ms after the origin.
    void at(qint32 ms, std::function<void()> action);
    void processPending() override;
    // Milliseconds since the origin.
    qint32 elapsed() const;
    int passes() const { return passes_; }
    int pendingActions() const { return actions_.size(); }

    std::function<void()> onPass;

private:
    struct Action {
        qint32 ms;
        std::function<void()> run;
    };
    const Clock& clock_;
    quint32 origin_;
    QList<Action> actions_; // kept in time order
    int passes_ = 0;
};
