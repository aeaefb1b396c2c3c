#pragma once
// What a run did with the eight outputs and the input, with the program's own times (the
// milliseconds of the run's clock since its start). The run's driver tells it the clock's
// readings; a reading is a free-running 32-bit millisecond counter, taken apart wrap-safe.
#include <cstdint>
#include <vector>

namespace core {

class TimingRecord {
public:
    struct Change {
        std::int64_t ms;
        std::uint8_t level; // the output word, or 1 / 0 for the input
    };

    // A new run begins at the reading now: the previous one is forgotten, everything off.
    void start(std::uint32_t now);
    // The run is over: its length is fixed and the record keeps it until the next start.
    void finish(std::uint32_t now);

    // The output word as written; a write that changes nothing is no change.
    void noteOutputs(std::uint32_t now, std::uint8_t word);
    // The input as the program read it at the reading seenAt. Ignored where the caller watches
    // the input itself.
    void noteInputRead(std::uint32_t seenAt, bool on);
    // The input as it really changed (the crossing's push button, pressed and released).
    void noteInput(std::uint32_t now, bool on);
    // From now on only noteInput counts for the input.
    void watchInputDirectly(bool on) { direct_ = on; }

    bool started() const { return started_; }
    bool running() const { return running_; }
    // The run's length: up to now while it runs, its end once it finished.
    std::int64_t lengthMs(std::uint32_t now) const;
    // The changes in time order, each list starting at 0 with everything off.
    const std::vector<Change>& outputs() const { return outputs_; }
    const std::vector<Change>& input() const { return input_; }
    // Row 0 to 7 an output, row 8 the input: its level changes, 1 on and 0 off.
    std::vector<Change> row(int r) const;
    // Grows with every note, start and finish: a window repaints when it has moved.
    int revision() const { return revision_; }

    static constexpr int Rows = 9;

private:
    std::int64_t msAt(std::uint32_t reading) const;
    void note(std::vector<Change>& changes, std::int64_t ms, std::uint8_t level);

    bool started_ = false;
    bool running_ = false;
    bool direct_ = false;
    std::uint32_t start_ = 0;
    std::int64_t end_ = 0;
    std::vector<Change> outputs_;
    std::vector<Change> input_;
    int revision_ = 0;
};

} // namespace core
