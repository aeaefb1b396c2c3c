#pragma once
#include "core/TimingRecord.h"
#include <QList>
#include <QtGlobal>

class Clock;

// The core's timing record (core/TimingRecord.h) on a clock: what a run did with the eight
// outputs and the input, with the program's own times. The window, the crossing simulator and
// its check keep one each; the interpreter notes every change into it.
class TimingRecord {
public:
    struct Change {
        qint64 ms;
        quint8 level; // the output word, or 1 / 0 for the input
    };

    // A new run begins now: the previous one is forgotten, outputs off, input off.
    void start(const Clock& clock);
    // The run is over: its length is fixed and the record keeps it until the next start.
    void finish();

    // The output word as written; a write that changes nothing is no change.
    void noteOutputs(quint8 word);
    // The input as the program read it at clock reading seenAt. Ignored where the caller
    // watches the input itself.
    void noteInputRead(quint32 seenAt, bool on) { core_.noteInputRead(seenAt, on); }
    // The input as it really changed (the crossing's push button, pressed and released).
    void noteInput(bool on);
    // From now on only noteInput counts for the input.
    void watchInputDirectly(bool on) { core_.watchInputDirectly(on); }

    bool started() const { return clock_ != nullptr && core_.started(); }
    bool running() const { return core_.running(); }
    // The run's length so far: up to now while it runs, its end once it finished.
    qint64 lengthMs() const;
    // The changes in time order, each list starting at 0 with everything off.
    QList<Change> outputs() const { return changes(core_.outputs()); }
    QList<Change> input() const { return changes(core_.input()); }
    // Row 0 to 7 an output, row 8 the input: its level changes, 1 on and 0 off.
    QList<Change> row(int r) const { return changes(core_.row(r)); }
    // Grows with every note, start and finish: a window repaints when it has moved.
    int revision() const { return core_.revision(); }

    static constexpr int Rows = core::TimingRecord::Rows;

private:
    static QList<Change> changes(const std::vector<core::TimingRecord::Change>& from);
    quint32 now() const;

    const Clock* clock_ = nullptr;
    core::TimingRecord core_;
};
