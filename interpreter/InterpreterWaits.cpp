// The one polling wait of the system, and the timed wait of a time line with its countdown.
#include "interpreter/Clock.h"
#include "interpreter/Interpreter.h"
#include "interpreter/Session.h"
#include "model/LineGrammar.h"
#include "model/ProgramView.h"
#include <cmath>
#include <limits>
#include <utility>

namespace {
// On the real clock the line between two waits takes a moment of its own, and a wake comes late
// now and then on a busy machine. Lateness up to this much is made up by the waits that follow;
// a longer hold-up (a message box) is not, as on the virtual clock.
constexpr qint32 MadeUpMs = 100;
} // namespace

quint32 Interpreter::countedFrom() {
    const quint32 now = clock_->now();
    const std::optional<quint32> previous = std::exchange(endedOnDeadline_, std::nullopt);
    // Counted from the previous deadline, small delays do not add up over a long run.
    if (previous && Clock::diff(now, *previous) >= 0 && Clock::diff(now, *previous) < MadeUpMs)
        return *previous;
    return now;
}

Interpreter::Task<> Interpreter::pause(int ms) {
    // A mark is there to be seen: it stays its whole time from now, after the window has
    // painted it, however late the run is. The lines after it make up for that lateness, as
    // after a wait: they count from where exact passes would have ended the pause.
    const quint32 planned = countedFrom() + quint32(ms);
    co_await m_->pause(ms);
    if (sleepsUntilDue())
        endedOnDeadline_ = planned;
}

Interpreter::Task<> Interpreter::WaitMsSteps(float ms, std::function<void()> atLastPass) {
    const quint32 start = countedFrom();
    // With passes of exactly 10 ms, the first pass that begins more than ms after the start
    // begins at lastPassAt and the wait ends one pass later: 120 ms for 100 ms.
    const qint64 lastPassAt =
        (qint64(std::floor(double(ms) / EventPump::PassMs)) + 1) * EventPump::PassMs;
    const quint32 deadline = start + quint32(lastPassAt + EventPump::PassMs);
    qint64 elapsed = 0;
    // At least one pass, even for 0 ms or with a stop already requested.
    do {
        const quint32 now = clock_->now();
        // The reading taken before this pass's events and sleep.
        elapsed = Clock::diff(now, start);
        const bool timeUp = float(elapsed) > ms;
        // A polling pump's last pass sees the events due when it begins. A sleeping pump's
        // events may take a while (a repaint on a slow display) and let later ones in: its last
        // pass looks before them.
        const bool looksFirst = timeUp && sleepsUntilDue();
        if (looksFirst && atLastPass)
            atLastPass();
        co_await m_->events();
        // The countdown follows the same clock as the wait: refreshed from here, on every pass
        // that begins 50 ms or more after the previous refresh.
        if (countdownEnabled_ && Clock::diff(now, lastTick_) >= 50)
            countdownTick(now);
        if (timeUp && !looksFirst && atLastPass)
            atLastPass();
        if (timeUp && sleepsUntilDue() && Clock::diff(clock_->now(), deadline) < MadeUpMs) {
            // A pump that sleeps in the event loop ends the wait on the deadline of exact
            // passes, however late it woke and however long the events took; only a stop cuts
            // the last sleep short.
            while (!session_.StopRequested && Clock::diff(deadline, clock_->now()) > 0)
                co_await m_->sleep(Clock::diff(deadline, clock_->now()));
            if (!session_.StopRequested)
                endedOnDeadline_ = deadline;
            break;
        }
        if (timeUp || session_.StopRequested) {
            // The last pass sleeps its whole length; only a stop cuts it short.
            const quint32 passEnd = clock_->now() + quint32(EventPump::PassMs);
            do
                co_await m_->sleep(Clock::diff(passEnd, clock_->now()));
            while (!session_.StopRequested && Clock::diff(passEnd, clock_->now()) > 0);
            break;
        }
        // Asleep until something is due: the last pass, the next countdown refresh that
        // changes the row, or an event, which may be a stop.
        qint64 due = lastPassAt - Clock::diff(clock_->now(), start);
        if (countdownEnabled_)
            due = qMin(due, msToCountdownChange(clock_->now()));
        // Woken once a second at least, whatever the clock does.
        constexpr qint64 longestSleepMs = 1000;
        co_await m_->sleep(int(qBound(qint64(0), due, longestSleepMs)));
        if (session_.StopRequested)
            break;
    } while (float(elapsed) <= ms);
}

Interpreter::Task<> Interpreter::WaitTimeSteps(QString line) {
    const float x = TimeLineSeconds(line);
    WaitStart = qint32(clock_->now());
    WaitSeconds = qint32(std::nearbyint(double(x))); // the default rounding: halves to even
    lastTick_ = quint32(WaitStart);
    countdownEnabled_ = true;
    co_await WaitMsSteps(x * 1000.0f);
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
