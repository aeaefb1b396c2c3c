#pragma once
#include <QtGlobal>

// The millisecond clock and the sleep of the waits. The app uses the real clock; tests use a
// virtual clock whose sleep advances time at once.
class Clock {
public:
    virtual ~Clock() = default;
    // A free-running 32-bit millisecond counter; take differences with elapsedSince().
    virtual quint32 now() const = 0;
    virtual void sleep(int ms) = 0;
    // Wrap-safe difference of two readings.
    static qint32 diff(quint32 later, quint32 earlier) { return qint32(later - earlier); }
};

// Lets pending window events run. The app calls QCoreApplication::processEvents(); a test
// pump runs scripted actions at virtual times.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processPending() = 0;
};
