#include "interpreter/TimingRecord.h"
#include "interpreter/Clock.h"

void TimingRecord::start(const Clock& clock) {
    clock_ = &clock;
    start_ = clock.now();
    end_ = 0;
    running_ = true;
    outputs_ = {{0, 0}};
    input_ = {{0, 0}};
    ++revision_;
}

void TimingRecord::finish() {
    if (!running_)
        return;
    end_ = msAt(clock_->now());
    running_ = false;
    ++revision_;
}

qint64 TimingRecord::msAt(quint32 reading) const {
    return qMax<qint64>(0, Clock::diff(reading, start_));
}

qint64 TimingRecord::lengthMs() const {
    if (!started())
        return 0;
    return running_ ? msAt(clock_->now()) : end_;
}

void TimingRecord::note(QList<Change>& changes, qint64 ms, quint8 level) {
    if (!running_ || changes.last().level == level)
        return;
    // A note never goes back in time, so each list stays in order.
    changes.append({qMax(ms, changes.last().ms), level});
    ++revision_;
}

void TimingRecord::noteOutputs(quint8 word) {
    if (running_)
        note(outputs_, msAt(clock_->now()), word);
}

void TimingRecord::noteInputRead(quint32 seenAt, bool on) {
    if (running_ && !direct_)
        note(input_, msAt(seenAt), on ? 1 : 0);
}

void TimingRecord::noteInput(bool on) {
    if (running_)
        note(input_, msAt(clock_->now()), on ? 1 : 0);
}

QList<TimingRecord::Change> TimingRecord::row(int r) const {
    if (r == Rows - 1)
        return input_;
    QList<Change> out;
    for (const Change& c : outputs_) {
        const quint8 level = (c.level >> r) & 1;
        if (out.isEmpty() || out.last().level != level)
            out.append({c.ms, level});
    }
    return out;
}
