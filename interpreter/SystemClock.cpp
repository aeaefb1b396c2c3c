#include "interpreter/SystemClock.h"
#include <QCoreApplication>
#include <QEventLoop>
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

ApplicationEventPump::ApplicationEventPump() {
    deadline_.setTimerType(Qt::PreciseTimer);
    deadline_.setSingleShot(true);
}

void ApplicationEventPump::processPending() {
    QCoreApplication::processEvents();
}

void ApplicationEventPump::sleepUntilEvent(Clock& clock, int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    const int realMs = clock.realMs(ms);
    if (realMs <= 0) {
        // Less than a millisecond of real time (a clock run faster): no timer is that fine.
        QCoreApplication::processEvents();
        clock.sleep(ms);
        return;
    }
    // An event that starts a wait of its own restarts the timer; this sleep still ends with
    // that event.
    deadline_.start(realMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    deadline_.stop();
}
