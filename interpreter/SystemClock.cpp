#include "interpreter/SystemClock.h"
#include <QCoreApplication>
#include <QThread>

SystemClock::SystemClock() {
    timer_.start();
}

quint32 SystemClock::now() const {
    // Truncated to 32 bits on purpose: every user takes wrap-safe differences.
    return quint32(quint64(timer_.elapsed()));
}

void SystemClock::sleep(int ms) {
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void ApplicationEventPump::processPending() {
    QCoreApplication::processEvents();
}
