/*
 * Builds and presents the check's verdict on a run. WatchLights replays output writes and button
 * presses up to a limit through a CrossingMonitor and the report's TimingRecord, and
 * FirstDifference compares the resulting lights with a model's. The report's members derive the
 * exit status, error lines and a one-line reason. PrintedCheck turns the report into the out and
 * err text.
 */
#include "core/Check.h"
#include "core/Text.h"
#include <algorithm>
#include <limits>

namespace core {

namespace {

// The output word after every change at or before ms.
std::uint8_t WordAt(const LightsRecord& lights, std::size_t& next, std::int64_t ms,
                    std::uint8_t word) {
    // The caller keeps next, so calls with rising ms walk each record once; all changes at the
    // same time are applied and the last one wins.
    while (next < lights.size() && lights[next].first <= ms)
        word = lights[next++].second;
    return word;
}

// White space as a list's cell folds it: the ASCII controls, the no-break and ideographic
// spaces and Unicode's other separators.
bool IsSpace(char16_t c) {
    return (c >= u'\t' && c <= u'\r') || c == u' ' || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

// Any problem or unrunnable line gives 2 even if conflicts were counted.
int CheckReport::exitStatus() const {
    if (!ran())
        return ExitBadInput;
    return conflicts > 0 ? ExitConflict : ExitNoConflict;
}

std::vector<std::u16string> CheckReport::errorLines() const {
    if (!problems.empty())
        return problems;
    std::vector<std::u16string> lines;
    for (const Unrunnable& u : unrunnable)
        lines.push_back(Concat({Number(u.number), u" 行目「", u.text, u"」: ", u.reason}));
    return lines;
}

std::u16string CheckReport::reason() const {
    std::u16string text;
    bool space = false;
    for (const std::u16string& line : errorLines()) {
        // A line after earlier text starts with one space, leading white space is dropped, and a
        // trailing run adds nothing. For example, lines " a  b" and "c\n" give "a b c".
        space = space || !text.empty(); // the lines' joins
        for (char16_t c : line) {
            if (IsSpace(c)) {
                space = !text.empty();
                continue;
            }
            if (space)
                text.push_back(u' ');
            space = false;
            text.push_back(c);
        }
    }
    return text;
}

LightsRecord CheckReport::lights() const {
    LightsRecord out;
    // Each conflict event repeats the word of the change just before it, so dropping them leaves
    // one entry per change.
    for (const CrossingMonitor::Event& e : events)
        if (!e.isConflict)
            out.push_back({e.ms, e.word});
    return out;
}

CheckPrintout PrintedCheck(const CheckReport& report) {
    CheckPrintout printed;
    // A run that went some way prints its lights, also when a message stopped it.
    if (report.unrunnable.empty()) {
        for (const CrossingMonitor::Event& event : report.events)
            printed.out += EventLine(event) + u'\n';
        if (report.ran()) {
            if (report.endedByItself)
                printed.out += TimeColumn(report.endedMs) + u" 終了\n";
            printed.out += SummaryLine(report.conflicts, report.endedMs) + u'\n';
        }
    }
    for (const std::u16string& line : report.errorLines())
        printed.err += Concat({u"エラー: ", line, u"\n"});
    return printed;
}

std::int64_t FirstDifference(const LightsRecord& a, const LightsRecord& b, std::int64_t limitMs) {
    std::size_t nextA = 0;
    std::size_t nextB = 0;
    std::uint8_t wordA = 0;
    std::uint8_t wordB = 0;
    while (nextA < a.size() || nextB < b.size()) {
        std::int64_t at = std::numeric_limits<std::int64_t>::max();
        if (nextA < a.size())
            at = a[nextA].first;
        if (nextB < b.size())
            at = std::min(at, b[nextB].first);
        // Changes at or after limitMs are ignored. For a = {(0,1),(100,3)} and b =
        // {(0,1),(100,3),(100,2)}: at 0 both words are 1, and at 100 a is 3 while b ends at 2, so
        // 100 is returned.
        if (at >= limitMs)
            break;
        wordA = WordAt(a, nextA, at, wordA);
        wordB = WordAt(b, nextB, at, wordB);
        if (wordA != wordB)
            return at;
    }
    return -1;
}

CheckReport WatchLights(const LightsRecord& writes, const std::vector<std::int64_t>& pressesMs,
                        std::int64_t limitMs, const LightsRecord* model) {
    CheckReport report;
    // The push button's edges: the input is on while any press lasts.
    std::vector<std::pair<std::int64_t, int>> edges;
    for (std::int64_t at : pressesMs) {
        // held counts overlapping presses, so the input stays on while any lasts. At equal times
        // the edges keep their pushed order, so presses at 0 and 500 note off then on at 500.
        edges.push_back({at, +1});
        edges.push_back({at + PressMs, -1});
    }
    std::stable_sort(edges.begin(), edges.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    report.record.watchInputDirectly(true);
    report.record.start(0);
    int held = 0;
    for (const auto& [at, step] : edges) {
        if (at >= limitMs)
            break;
        held = std::max(0, held + step);
        report.record.noteInput(std::uint32_t(at), held > 0);
    }

    CrossingMonitor monitor;
    monitor.onEvent = [&report](const CrossingMonitor::Event& event) {
        report.events.push_back(event);
    };
    for (const auto& [at, word] : writes) {
        if (at >= limitMs)
            break;
        // The monitor ignores a write equal to its current word, while the timing record is passed
        // every write.
        monitor.observe(at, word);
        report.record.noteOutputs(std::uint32_t(at), word);
    }
    report.record.finish(std::uint32_t(limitMs));
    report.conflicts = monitor.conflictCount();
    // endedByItself stays false, because a list of writes carries no end of the program.
    report.endedMs = limitMs;
    if (model)
        report.differsMs = FirstDifference(report.lights(), *model, limitMs);
    return report;
}

} // namespace core
