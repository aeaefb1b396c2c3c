#pragma once
#include "interpreter/Clock.h"
#include <QElapsedTimer>

// The real clock run faster: at speed 2 a second of the program passes in half a second, and
// every wait and pause of the interpreter shrinks with it. Changing the speed keeps the
// reading continuous, so a countdown in progress goes on from where it was.
class ScaledClock : public Clock {
public:
    ScaledClock();
    quint32 now() const override;
    void sleep(int ms) override;
    int realMs(int ms) const override;
    void setSpeed(int speed);
    int speed() const { return speed_; }

private:
    // Nanoseconds, so that a run at speed 4 keeps whole milliseconds of the program's time.
    qint64 scaledNowNs() const;
    QElapsedTimer real_;
    qint64 realBaseNs_ = 0;
    qint64 scaledBaseNs_ = 0;
    int speed_ = 1;
};
