#include "interpreter/TimingRecord.h"
#include "interpreter/Clock.h"

void TimingRecord::start(const Clock& clock) {
    clock_ = &clock;
    core_.start(clock.now());
}

quint32 TimingRecord::now() const {
    return clock_ ? clock_->now() : 0;
}

void TimingRecord::finish() {
    core_.finish(now());
}

void TimingRecord::noteOutputs(quint8 word) {
    core_.noteOutputs(now(), word);
}

void TimingRecord::noteInput(bool on) {
    core_.noteInput(now(), on);
}

qint64 TimingRecord::lengthMs() const {
    return core_.lengthMs(now());
}

QList<TimingRecord::Change>
TimingRecord::changes(const std::vector<core::TimingRecord::Change>& from) {
    QList<Change> out;
    out.reserve(qsizetype(from.size()));
    for (const core::TimingRecord::Change& c : from)
        out.append({qint64(c.ms), quint8(c.level)});
    return out;
}
