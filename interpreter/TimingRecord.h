#pragma once
#include <QList>
#include <QtGlobal>

class Clock;

// What a run did with the eight outputs and the input, with the program's own times (the
// milliseconds of the run's clock since its start). The window, the crossing simulator and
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
    void noteInputRead(quint32 seenAt, bool on);
    // The input as it really changed (the crossing's push button, pressed and released).
    void noteInput(bool on);
    // From now on only noteInput counts for the input.
    void watchInputDirectly(bool on) { direct_ = on; }

    bool started() const { return clock_ != nullptr; }
    bool running() const { return running_; }
    // The run's length so far: up to now while it runs, its end once it finished.
    qint64 lengthMs() const;
    // The changes in time order, each list starting at 0 with everything off.
    const QList<Change>& outputs() const { return outputs_; }
    const QList<Change>& input() const { return input_; }
    // Row 0 to 7 an output, row 8 the input: its level changes, 1 on and 0 off.
    QList<Change> row(int r) const;
    // Grows with every note, start and finish: a window repaints when it has moved.
    int revision() const { return revision_; }

    static constexpr int Rows = 9;

private:
    qint64 msAt(quint32 reading) const;
    void note(QList<Change>& changes, qint64 ms, quint8 level);

    const Clock* clock_ = nullptr;
    quint32 start_ = 0;
    qint64 end_ = 0;
    bool running_ = false;
    bool direct_ = false;
    QList<Change> outputs_;
    QList<Change> input_;
    int revision_ = 0;
};
