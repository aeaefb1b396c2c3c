#pragma once
// The hand-in check as a value: what one run of a program on the crossing showed, and how the
// check prints it. The run itself is driven by whoever checks (the Qt edge's interpreter today);
// everything it is judged by is here.
#include "core/Crossing.h"
#include "core/TimingRecord.h"
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace core {

// The outputs' changes of one run, in order: the time from the start and the new output word.
using LightsRecord = std::vector<std::pair<std::int64_t, std::uint8_t>>;

// How long each press of the push button lasts.
constexpr std::int64_t PressMs = 500;

// Exit statuses of the check.
constexpr int ExitNoConflict = 0;
constexpr int ExitConflict = 1;
constexpr int ExitBadInput = 2;

// Everything one check found: zekosim --check prints it, the class server window's list,
// preview and pictures read it. Nothing in it is read back out of printed text.
struct CheckReport {
    // A line of the program that cannot run as meant; when there is any, nothing is run.
    struct Unrunnable {
        int number; // from 1
        std::u16string text;
        std::u16string reason;
    };
    // Why the program could not be checked: the file, or a my-command, cannot be read (each as
    // its message says it, lines joined with "\n"). Empty when the run went through.
    std::vector<std::u16string> problems;
    std::vector<Unrunnable> unrunnable;
    // Every change of the lights and every conflict that began, in order, with its time.
    std::vector<CrossingMonitor::Event> events;
    int conflicts = 0;
    bool endedByItself = false; // the program ended before the time was up
    std::int64_t endedMs = 0;   // the time the run was watched to, or the program's own end
    TimingRecord record;        // the lights and the push button, for a timing chart
    // With a model's lights: the first moment the outputs are not the model's; -1 when never.
    std::int64_t differsMs = -1;
    bool gaveUp = false; // the run was given up on (one of the problems says so)

    bool ran() const { return problems.empty() && unrunnable.empty(); }
    // 0 no conflict, 1 at least one, 2 could not be checked.
    int exitStatus() const;
    // The error lines as the check prints them, without their "エラー: ".
    std::vector<std::u16string> errorLines() const;
    // The same in one line, for a list's cell: runs of white space become one space.
    std::u16string reason() const;
    // The changes of the eight outputs alone.
    LightsRecord lights() const;
};

// What the check prints of a report: the changes and conflicts with their times and the summary
// on out, the reasons on err, each line ended by "\n".
struct CheckPrintout {
    std::u16string out;
    std::u16string err;
};
CheckPrintout PrintedCheck(const CheckReport& report);

// The first time, before limitMs, at which the two runs' outputs differ; -1 when never. Changes
// at one moment (a my-command's end switches everything off for an instant) count as their last.
std::int64_t FirstDifference(const LightsRecord& a, const LightsRecord& b, std::int64_t limitMs);

// The verdict on a run given by its output writes (in time order) and the push button's presses,
// watched up to limitMs as the check watches a program: every change and conflict, the count,
// the timing record, and with model the first difference from it.
CheckReport WatchLights(const LightsRecord& writes, const std::vector<std::int64_t>& pressesMs,
                        std::int64_t limitMs, const LightsRecord* model = nullptr);

} // namespace core
