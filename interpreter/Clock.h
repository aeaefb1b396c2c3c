#pragma once
#include "core/RunFlags.h"
#include <QtGlobal>

// The millisecond clock and the sleep of the waits. The app uses the real clock; tests use a
// virtual clock whose sleep advances time at once.
class Clock {
public:
    virtual ~Clock() = default;
    // A free-running 32-bit millisecond counter; take differences with elapsedSince().
    virtual quint32 now() const = 0;
    virtual void sleep(int ms) = 0;
    // The whole milliseconds of the real clock within which this one advances ms, rounded
    // down: what a timer of the event loop is set to. A pump sleeps the rest with sleep().
    virtual int realMs(int ms) const { return ms; }
    // Wrap-safe difference of two readings.
    static qint32 diff(quint32 later, quint32 earlier) { return qint32(later - earlier); }
};

// Lets pending window events run. The app calls QCoreApplication::processEvents(); a test
// pump runs scripted actions at virtual times.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processPending() = 0;

    // One pass of a wait: the time a pump without a sleeping event loop polls at.
    static constexpr int PassMs = core::RunPassMs;

    // Sleeps at most ms, letting the events that come meanwhile run, and returns after the
    // first of them (a stop action among them), so that the wait can look at its flags at once.
    // The app sleeps in the event loop. A pump that cannot do that (a test pump, which looks
    // at its script once a pass) takes one pass on the clock instead, however long ms is.
    virtual void sleepUntilEvent(Clock& clock, int ms) {
        Q_UNUSED(ms);
        clock.sleep(PassMs);
    }
    // True for a pump whose sleep lasts the ms it is given: the wait then keeps the times that
    // passes of exactly PassMs would give. A pump that takes one pass a sleep counts passes.
    virtual bool sleepsUntilDue() const { return false; }
};
