#include "tools/zekosim/ScaledClock.h"
#include <QThread>

ScaledClock::ScaledClock() {
    real_.start();
}

qint64 ScaledClock::scaledNow() const {
    return scaledBase_ + (real_.elapsed() - realBase_) * speed_;
}

quint32 ScaledClock::now() const {
    // Truncated to 32 bits on purpose: every user takes wrap-safe differences.
    return quint32(quint64(scaledNow()));
}

void ScaledClock::sleep(int ms) {
    if (ms > 0)
        QThread::usleep(ulong(ms) * 1000UL / ulong(speed_));
}

void ScaledClock::setSpeed(int speed) {
    scaledBase_ = scaledNow();
    realBase_ = real_.elapsed();
    speed_ = qMax(1, speed);
}
