/*
 * Binds the core timing record to a clock. Start keeps the clock, and each later note or finish
 * reads it while the record is running and is ignored otherwise. The change lists are copied into
 * Qt types.
 */
#include "interpreter/TimingRecord.h"
#include "interpreter/Clock.h"

void TimingRecord::start(const Clock& clock) {
    clock_ = &clock;
    core_.start(clock.now());
}

quint32 TimingRecord::now() const {
    // Before any start there is no clock, and the reading is 0.
    return clock_ ? clock_->now() : 0;
}

void TimingRecord::finish() {
    if (core_.running())
        core_.finish(now());
}

void TimingRecord::noteOutputs(quint8 word) {
    if (core_.running())
        core_.noteOutputs(now(), word);
}

void TimingRecord::noteInput(bool on) {
    if (core_.running())
        core_.noteInput(now(), on);
}

qint64 TimingRecord::lengthMs() const {
    // A finished record may outlive the clock of its run (a check's virtual clock).
    return core_.lengthMs(core_.running() ? now() : 0);
}

QList<TimingRecord::Change>
TimingRecord::changes(const std::vector<core::TimingRecord::Change>& from) {
    QList<Change> out;
    out.reserve(qsizetype(from.size()));
    // Each core change becomes a millisecond time and an 8-bit level, the output word or 1 / 0 for
    // the input.
    for (const core::TimingRecord::Change& c : from)
        out.append({qint64(c.ms), quint8(c.level)});
    return out;
}
