/*
 * Scales a monotonic real timer by an integer speed, measured from the last speed change so the
 * reading stays continuous.
 */
#include "tools/zekosim/ScaledClock.h"
#include <QThread>

ScaledClock::ScaledClock() {
    real_.start();
}

qint64 ScaledClock::scaledNowNs() const {
    // Example: at speed 2, 10 ms of real time after a change adds 20 ms to the reading kept at
    // that change.
    return scaledBaseNs_ + (real_.nsecsElapsed() - realBaseNs_) * speed_;
}

quint32 ScaledClock::now() const {
    // Truncated to 32 bits on purpose: every user takes wrap-safe differences.
    return quint32(quint64(scaledNowNs() / 1000000));
}

void ScaledClock::sleep(int ms) {
    if (ms > 0)
        QThread::usleep(ulong(ms) * 1000UL / ulong(speed_));
}

int ScaledClock::realMs(int ms) const {
    return ms / speed_;
}

void ScaledClock::setSpeed(int speed) {
    scaledBaseNs_ = scaledNowNs();
    realBaseNs_ = real_.nsecsElapsed();
    speed_ = qMax(1, speed);
}
