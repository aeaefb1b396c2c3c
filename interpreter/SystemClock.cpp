#include "interpreter/SystemClock.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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

void ApplicationEventPump::sleepUntilEvent(Clock&, int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    // The timer only ends the sleep when no event has come by then; a precise one, so that
    // the pauses between lines keep their length.
    QTimer deadline;
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    deadline.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
