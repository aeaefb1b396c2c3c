// The one polling wait of the system, and the timed wait of a time line with its countdown.
#include "interpreter/Clock.h"
#include "interpreter/Interpreter.h"
#include "interpreter/Session.h"
#include "model/LineGrammar.h"
#include "model/ProgramView.h"
#include <cmath>
#include <limits>

void Interpreter::WaitMs(float ms) {
    const quint32 start = clock_.now();
    // The first pass that begins this long after the start is the last one.
    const qint64 lastPassAt = qint64(std::floor(double(ms))) + 1;
    qint64 elapsed = 0;
    // At least one pass, even for 0 ms or with a stop already requested.
    do {
        const quint32 now = clock_.now();
        pump_.processPending();
        // The countdown follows the same clock as the wait: refreshed from here, on every pass
        // that begins 50 ms or more after the previous refresh.
        if (countdownEnabled_ && Clock::diff(now, lastTick_) >= 50)
            countdownTick(now);
        // The reading taken before this pass's events and sleep.
        elapsed = Clock::diff(now, start);
        if (float(elapsed) > ms || session_.StopRequested) {
            // The last pass sleeps its whole length; only a stop cuts it short.
            const quint32 passEnd = clock_.now() + quint32(EventPump::PassMs);
            do
                pump_.sleepUntilEvent(clock_, Clock::diff(passEnd, clock_.now()));
            while (!session_.StopRequested && Clock::diff(passEnd, clock_.now()) > 0);
            break;
        }
        // Asleep until something is due: the last pass, the next countdown refresh that
        // changes the row, or an event, which may be a stop.
        qint64 due = lastPassAt - Clock::diff(clock_.now(), start);
        if (countdownEnabled_)
            due = qMin(due, msToCountdownChange(clock_.now()));
        // Woken once a second at least, whatever the clock does.
        constexpr qint64 longestSleepMs = 1000;
        pump_.sleepUntilEvent(clock_, int(qBound(qint64(0), due, longestSleepMs)));
        if (session_.StopRequested)
            break;
    } while (float(elapsed) <= ms);
}

void Interpreter::WaitTime(const QString& line) {
    float x = NumberInText(line);
    // A time that cannot be read waits no time; a huge one waits the longest time.
    if (!std::isfinite(x) || x < 0.0f)
        x = 0.0f;
    if (x > LongestWaitSeconds)
        x = LongestWaitSeconds;
    WaitStart = qint32(clock_.now());
    WaitSeconds = qint32(std::nearbyint(double(x))); // the default rounding: halves to even
    lastTick_ = quint32(WaitStart);
    countdownEnabled_ = true;
    WaitMs(x * 1000.0f);
    countdownEnabled_ = false;

    const QString text = view_.currentText();
    const int p = text.indexOf(QStringLiteral("秒"));
    if (view_.currentIndex() >= 0 && p >= 0)
        view_.setRowText(view_.currentIndex(), text.left(p + 1));
}

qint64 Interpreter::msToCountdownChange(quint32 now) const {
    const qint32 sinceTick = Clock::diff(now, lastTick_);
    const qint32 refreshedAt = Clock::diff(lastTick_, quint32(WaitStart));
    // The first refresh puts the countdown up.
    if (refreshedAt <= 0)
        return 50 - sinceTick;
    // The refreshes in between write nothing: the next change comes with the first one that
    // falls into a new second, and none after 0.
    if (WaitSeconds - refreshedAt / 1000 <= 0)
        return std::numeric_limits<qint64>::max();
    const qint32 nextSecond = (refreshedAt / 1000 + 1) * 1000;
    const qint32 refreshes = (nextSecond - refreshedAt + 49) / 50;
    return qint64(refreshes) * 50 - sinceTick;
}

void Interpreter::countdownTick(quint32 now) {
    lastTick_ = now;
    const int row = view_.currentIndex();
    const QString text = view_.currentText();
    const int p = text.indexOf(QStringLiteral("秒"));
    // No selected row, or a row that is no time line any more (the program was replaced): the
    // tick writes nothing rather than a countdown without its line.
    if (row < 0 || p < 0)
        return;
    // Never below 0, even after a long event (a message box) held the wait up.
    const qint32 left = qMax(0, WaitSeconds - Clock::diff(now, quint32(WaitStart)) / 1000);
    const QString countdown =
        text.left(p + 1) + QStringLiteral(" ： ") + QString::number(left) + QStringLiteral("秒");
    if (text != countdown)
        view_.setRowText(row, countdown);
}
