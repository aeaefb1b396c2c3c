/*
 * Keeps one run as two change lists, the output word and the input level, timed in ms since
 * start_. start seeds each list with one entry at 0 with everything off, a note appends only while
 * running and only when the level differs, and finish freezes the length. Every change bumps
 * revision_ so viewers know to repaint.
 */
#include "core/TimingRecord.h"
#include <algorithm>

namespace core {

void TimingRecord::start(std::uint32_t now) {
    started_ = true;
    start_ = now;
    end_ = 0;
    running_ = true;
    outputs_ = {{0, 0}};
    input_ = {{0, 0}};
    ++revision_;
}

void TimingRecord::finish(std::uint32_t now) {
    if (!running_)
        return;
    end_ = msAt(now);
    running_ = false;
    ++revision_;
}

std::int64_t TimingRecord::msAt(std::uint32_t reading) const {
    // Wrap-safe: the difference of two readings as a signed 32-bit number.
    return std::max<std::int64_t>(0, std::int32_t(reading - start_));
}

std::int64_t TimingRecord::lengthMs(std::uint32_t now) const {
    if (!started_)
        return 0;
    return running_ ? msAt(now) : end_;
}

void TimingRecord::note(std::vector<Change>& changes, std::int64_t ms, std::uint8_t level) {
    // changes.back() always exists here: start seeds each list, and before any start running_ is
    // false, so this returns first.
    if (!running_ || changes.back().level == level)
        return;
    // A note never goes back in time, so each list stays in order.
    changes.push_back({std::max(ms, changes.back().ms), level});
    ++revision_;
}

void TimingRecord::noteOutputs(std::uint32_t now, std::uint8_t word) {
    if (running_)
        note(outputs_, msAt(now), word);
}

void TimingRecord::noteInputRead(std::uint32_t seenAt, bool on) {
    // With direct_ set, only noteInput writes the input list.
    if (running_ && !direct_)
        note(input_, msAt(seenAt), on ? 1 : 0);
}

void TimingRecord::noteInput(std::uint32_t now, bool on) {
    if (running_)
        note(input_, msAt(now), on ? 1 : 0);
}

std::vector<TimingRecord::Change> TimingRecord::row(int r) const {
    if (r == Rows - 1)
        return input_;
    std::vector<Change> out;
    for (const Change& c : outputs_) {
        // Each entry's word is cut down to bit r, and an entry is kept only where that bit
        // changes: words 0, 3, 1 give 0 then 1 for row 0, and 0, 1, 0 for row 1.
        const std::uint8_t level = (c.level >> r) & 1;
        if (out.empty() || out.back().level != level)
            out.push_back({c.ms, level});
    }
    return out;
}

} // namespace core
