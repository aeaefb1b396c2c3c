// The core's entry points for the browser: a WebAssembly module (wasm32-wasi, a reactor with no
// main) that holds one program and answers through one result buffer.
//
// Calls pass numbers, or a place and a length in the module's memory (zk_alloc gives one, for
// text or bytes written in from outside). A call's text or bytes come back in the result buffer
// (zk_result, zk_result_size): text as UTF-16 (little-endian, as the module's memory is), rows
// and lists one per line ended by "\n", bytes as they are.
#include "core/wasm/Module.h"

#include "core/BoardProgram.h"
#include "core/Check.h"
#include "core/Cp932.h"
#include "core/Flowchart.h"
#include "core/LineGrammar.h"
#include "core/ProgramFile.h"
#include "core/ProgramRows.h"
#include "core/Run.h"
#include "core/StringTable.h"
#include "core/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The native build compiles the same entry points for the test that compares the two.
#if defined(__wasm__)
#define ZK_EXPORT(name) extern "C" __attribute__((export_name(#name)))
#else
#define ZK_EXPORT(name) extern "C"
#endif

namespace {

std::vector<std::u16string> program;
std::string result;

void SetResult(std::u16string_view text) {
    result.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

void SetResult(const std::vector<std::u16string>& lines) {
    std::u16string text;
    for (const std::u16string& line : lines)
        text.append(line).push_back(u'\n');
    SetResult(text);
}

// A figure of the flowchart's units with two decimals.
std::u16string Figure(double x) {
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%.2f", x);
    return std::u16string(digits, digits + (n > 0 ? n : 0));
}

std::u16string Figures(const core::FlowRect& r) {
    return core::Concat(
        {Figure(r.x), u" ", Figure(r.y), u" ", Figure(r.width), u" ", Figure(r.height)});
}

std::u16string_view Text(const char16_t* text, std::size_t units) {
    return {text, units};
}

} // namespace

ZK_EXPORT(zk_alloc) void* zk_alloc(std::size_t bytes) {
    return std::malloc(bytes == 0 ? 1 : bytes);
}

ZK_EXPORT(zk_free) void zk_free(void* place) {
    std::free(place);
}

ZK_EXPORT(zk_result) const char* zk_result() {
    return result.data();
}

ZK_EXPORT(zk_result_size) std::size_t zk_result_size() {
    return result.size();
}

// A program file's bytes (code page 932) become the program: gives how many lines were left out
// for holding ';', or -1 with the reason as the result (the program then stays as it was).
ZK_EXPORT(zk_load_file) int zk_load_file(const char* bytes, std::size_t size) {
    core::ProgramLoad load = core::ReadProgramBytes(std::string_view(bytes, size));
    if (!load.reason.empty()) {
        SetResult(load.reason);
        return -1;
    }
    program = std::move(load.entries);
    return load.skipped;
}

// Program text (UTF-16, lines ended by CR LF, CR or LF) becomes the program.
ZK_EXPORT(zk_load_text) void zk_load_text(const char16_t* text, std::size_t units) {
    program = core::SplitLines(Text(text, units));
}

// The program as its file's bytes; 0, or 1 when a character has no form in code page 932.
ZK_EXPORT(zk_save_file) int zk_save_file() {
    const std::optional<std::string> bytes = core::EncodeCp932(core::ProgramText(program));
    if (!bytes)
        return 1;
    result = *bytes;
    return 0;
}

// The program's lines.
ZK_EXPORT(zk_lines) int zk_lines() {
    SetResult(program);
    return int(program.size());
}

// The rows with their connector columns; gives the row to select, or -1.
ZK_EXPORT(zk_rows) int zk_rows(int myCommandMode) {
    const core::ProgramRows rows = core::MakeProgramRows(program, myCommandMode != 0);
    SetResult(rows.rows);
    return rows.selected;
}

// The choice list of string table ids first to first + lastOffset.
ZK_EXPORT(zk_choices) int zk_choices(int first, int lastOffset) {
    const std::vector<std::u16string> choices = core::LoadResStrings(first, lastOffset);
    SetResult(choices);
    return int(choices.size());
}

// The edits of a pick: 0 when made, 1 when refused (the reason is the result), 2 when the
// index names no line.
ZK_EXPORT(zk_place_line) int zk_place_line(const char16_t* text, std::size_t units) {
    if (core::PlaceLine(program, std::u16string(Text(text, units))))
        return 0;
    SetResult(core::FullReason());
    return 1;
}

ZK_EXPORT(zk_modify_line) int zk_modify_line(int index) {
    return core::ModifyLine(program, index) ? 0 : 2;
}

ZK_EXPORT(zk_delete_line) int zk_delete_line(int index) {
    return core::DeleteLine(program, index) ? 0 : 2;
}

ZK_EXPORT(zk_insert_line) int zk_insert_line(int index) {
    if (index < 0 || index >= int(program.size()))
        return 2;
    if (core::InsertLine(program, index))
        return 0;
    SetResult(core::FullReason());
    return 1;
}

// Why a line cannot run as the pupil meant it; 0 when it can, 1 with the reason as the result.
ZK_EXPORT(zk_unrunnable) int zk_unrunnable(int index) {
    if (index < 0 || index >= int(program.size()))
        return 0;
    const std::u16string reason = core::UnrunnableReason(program[std::size_t(index)]);
    SetResult(reason);
    return reason.empty() ? 0 : 1;
}

// The board's image of the program (without my-commands): 0 with the image's bytes, or 1 with
// the reason.
ZK_EXPORT(zk_board_image) int zk_board_image() {
    const core::BoardProgram board = core::CompileBoardProgram(program);
    if (!board.ok()) {
        SetResult(board.message);
        return 1;
    }
    result = board.image;
    return 0;
}

// The flowchart's layout (with loopSymbols, count loops as the loop-limit pair), one line each:
// "size W H", then every box "box KIND LINE X Y W H TEXT" (KIND: 0 terminal, 1 process,
// 2 decision, 3 my-command, 4 connector, 5 loop start, 6 loop end; LINE 0 for はじめ, おわり and
// a loop's start), then every arrow "edge SOURCE TARGET LANE SIDE CONNECTOR X Y W H POINTS
// BRIDGES LABEL" (SIDE 1 when it leaves a decision by its corner; CONNECTOR the number of its
// circles, 0 for none; X Y W H the label's place; POINTS and BRIDGES "x,y;x,y;...", BRIDGES "-"
// for none). Gives the number of boxes.
ZK_EXPORT(zk_flowchart) int zk_flowchart(int loopSymbols) {
    const core::FlowchartLayout layout =
        core::LayoutFlowchart(program, core::FlowOptions{loopSymbols != 0});
    const auto points = [](const auto& list) {
        std::u16string text;
        for (size_t i = 0; i < list.size(); ++i)
            text += core::Concat({i ? u";" : u"", Figure(list[i].x), u",", Figure(list[i].y)});
        return text.empty() ? std::u16string(u"-") : text;
    };
    std::u16string text =
        core::Concat({u"size ", Figure(layout.width), u" ", Figure(layout.height), u"\n"});
    for (const core::FlowBox& box : layout.boxes)
        text += core::Concat({u"box ", core::Number(int(box.kind)), u" ", core::Number(box.line),
                              u" ", Figures(box.rect), u" ", box.text, u"\n"});
    for (const core::FlowEdge& edge : layout.edges)
        text += core::Concat({u"edge ", core::Number(edge.source), u" ", core::Number(edge.target),
                              u" ", core::Number(edge.lane), edge.fromSide ? u" 1 " : u" 0 ",
                              core::Number(edge.connector), u" ", Figures(edge.labelRect), u" ",
                              points(edge.points), u" ", points(edge.bridges), u" ", edge.label,
                              u"\n"});
    SetResult(text);
    return int(layout.boxes.size());
}

// ---- The run, driven from outside ----
//
// zk_run_start starts a run of the program, zk_run_step tells it the clock's reading (ms) and
// the input, and the run goes on with everything due by then. Both give how many ms from that
// reading the run must be stepped again, or -1 once it is over, and answer what changed
// meanwhile, one line each:
//     "outputs W"      the output word as written (every change, in order)
//     "row R"          the running (selected) row, -1 for none
//     "text R TEXT"    a row's new text (the countdown, a count, the finish mark)
//     "rows N"         the rows were rebuilt: N lines "text R TEXT" follow
//     "counts C C ..." the count lines' counts, one per program line
//     "label TEXT"     the file name label (a my-command shows its name behind the program's)
//     "strip TEXT"     the message strip's line
//     "message TEXT"   a message box
// zk_run_stop is the stop command: step at once after it. A my-command a run calls is one of
// the files given with zk_run_file.
namespace {

class Runner final : public core::RunRows,
                     public core::RunPanel,
                     public core::RunBoard,
                     public core::RunTime {
public:
    Runner() : run(flags, *this, *this, *this, *this) {
        run.setMyCommandLoader([this](const std::u16string& name) {
            const auto file = files.find(name);
            if (file == files.end())
                return core::MyCommandFile{{}, name, core::MissingFileReason()};
            return core::MyCommandFile{file->second, name, {}};
        });
    }

    int start(std::uint32_t reading) {
        if (run.running())
            return -2;
        clock_ = reading;
        entries_ = program;
        rebuild(false);
        run.begin();
        askedAt_ = clock_;
        return goOn();
    }

    int step(std::uint32_t reading, bool on) {
        // A reading before the last one would turn the clock back: the run keeps its time.
        if (diff(reading, clock_) > 0)
            clock_ = reading;
        input_ = on;
        return goOn();
    }

    core::RunFlags flags;
    std::map<std::u16string, std::vector<std::u16string>, std::less<>> files;
    core::Run run;

    // ---- the rows
    int entryCount() const override { return int(entries_.size()); }
    std::u16string entry(int index) const override { return entries_.at(std::size_t(index)); }
    std::vector<std::u16string> entries() const override { return entries_; }
    void setEntries(const std::vector<std::u16string>& entries) override { entries_ = entries; }
    int rowCount() const override { return int(rows_.size()); }
    std::u16string rowText(int row) const override {
        return row >= 0 && row < rowCount() ? rows_[std::size_t(row)] : std::u16string();
    }
    void setRowText(int row, const std::u16string& text) override {
        if (row < 0 || row >= rowCount())
            return;
        rows_[std::size_t(row)] = text;
        if (!rowsRebuilt_)
            tell({u"text ", core::Number(row), u" ", text});
    }
    void addRow(const std::u16string& text) override {
        rows_.push_back(text);
        rowsRebuilt_ = true;
    }
    void removeRow(int row) override {
        if (row < 0 || row >= rowCount())
            return;
        rows_.erase(rows_.begin() + row);
        if (selected_ == row)
            selected_ = -1;
        else if (selected_ > row)
            --selected_;
        rowsRebuilt_ = true;
    }
    void clearRows() override {
        rows_.clear();
        selected_ = -1;
        rowsRebuilt_ = true;
    }
    void selectRow(int row) override { selected_ = row; }
    int currentRow() const override { return selected_ < rowCount() ? selected_ : -1; }
    std::u16string currentText() const override { return rowText(currentRow()); }
    void setHighlight(core::RunHighlight) override {}
    int rebuild(bool myCommandMode) override {
        core::ProgramRows rows = core::MakeProgramRows(entries_, myCommandMode);
        rows_ = std::move(rows.rows);
        selected_ = rows.selected;
        rowsRebuilt_ = true;
        return entryCount();
    }

    // ---- the panel: the output word stands for the lamps
    void paintOutputLamp(int, bool) override {}
    void paintInputLamp(bool) override {}
    void paintInputWire(bool) override {}
    void showInputLamp(bool) override {}
    void showRunMenu(bool) override {}
    bool myCommandMode() const override { return myCommandMode_; }
    void setMyCommandMode(bool on) override { myCommandMode_ = on; }
    std::u16string currentFileName() const override { return {}; }
    void setFileNameLabel(const std::u16string& text) override { tell({u"label ", text}); }
    void setListCount(int) override {}
    void setKeyPreview(bool) override {}
    void resetPanel(bool) override { flags.StopRequested = true; }
    void quitApplication() override {}
    void showReason(const std::u16string& text) override { tell({u"strip ", text}); }
    void showError(const std::u16string& title, const std::u16string& text) override {
        tell({u"message ", title, u": ", text});
    }
    void showFileError(const std::u16string& shownPath, const std::u16string& problem) override {
        tell({u"message ", shownPath, u": ", problem});
    }

    // ---- the board: the input as the simulated board gives it
    void OutputWord(std::uint16_t, std::uint16_t value) override {
        if (value != word_)
            tell({u"outputs ", core::Number(value)});
        word_ = value;
    }
    std::uint16_t InputWord(std::uint16_t) override { return input_ ? 128 | 4 : 0; }

    // ---- the clock: the browser's timers sleep until due
    std::uint32_t now() const override { return clock_; }
    bool sleepsUntilDue(bool) const override { return true; }
    void serveNow(const runstep::Wake& wake) override {
        if (wake.need == runstep::Need::Sleep || wake.need == runstep::Need::Pause)
            clock_ += std::uint32_t(std::max(0, wake.ms));
    }

private:
    // Resumes the run while what it waits for is due (a sleep a stop cuts short), then answers.
    int goOn() {
        int next = -1;
        while (run.running()) {
            const runstep::Wake wake = run.wake();
            if (wake.need != runstep::Need::Events &&
                !(wake.need == runstep::Need::Sleep && flags.StopRequested)) {
                const std::int32_t left = diff(askedAt_ + std::uint32_t(wake.ms), clock_);
                if (left > 0) {
                    next = left;
                    break;
                }
            }
            run.resume();
            askedAt_ = clock_;
        }
        answer();
        return next;
    }

    void answer() {
        if (rowsRebuilt_) {
            tell({u"rows ", core::Number(rowCount())});
            for (int r = 0; r < rowCount(); ++r)
                tell({u"text ", core::Number(r), u" ", rows_[std::size_t(r)]});
            rowsRebuilt_ = false;
            toldRow_ = -2;
        }
        if (currentRow() != toldRow_) {
            toldRow_ = currentRow();
            tell({u"row ", core::Number(toldRow_)});
        }
        if (run.LineCounts != toldCounts_) {
            toldCounts_ = run.LineCounts;
            std::u16string counts = u"counts";
            for (std::int32_t count : toldCounts_)
                counts += core::Concat({u" ", core::Number(count)});
            tell({counts});
        }
        SetResult(changes_);
        changes_.clear();
    }

    void tell(std::initializer_list<std::u16string_view> pieces) {
        changes_ += core::Concat(pieces);
        changes_.push_back(u'\n');
    }

    std::vector<std::u16string> entries_;
    std::vector<std::u16string> rows_;
    int selected_ = -1;
    bool rowsRebuilt_ = false;
    bool myCommandMode_ = false;
    std::uint16_t word_ = 0;
    bool input_ = false;
    std::uint32_t clock_ = 0;
    std::uint32_t askedAt_ = 0; // the reading at which the run asked for what it waits for
    std::u16string changes_;
    int toldRow_ = -2;
    std::vector<std::int32_t> toldCounts_;
};

Runner& TheRunner() {
    static Runner runner;
    return runner;
}

} // namespace

// A my-command file of the class (its name as a my-command line names it, its bytes in code
// page 932) for the runs from now on: 0, or -1 with the reason as the result.
ZK_EXPORT(zk_run_file)
int zk_run_file(const char16_t* name, std::size_t units, const char* bytes, std::size_t size) {
    core::ProgramLoad load = core::ReadProgramBytes(std::string_view(bytes, size));
    if (!load.reason.empty()) {
        SetResult(load.reason);
        return -1;
    }
    TheRunner().files[std::u16string(Text(name, units))] = std::move(load.entries);
    return 0;
}

// Starts a run of the program at the clock's reading now (ms): the ms to the next step, or -1
// when the run is over already; -2 while a run goes on. What changed is the result.
ZK_EXPORT(zk_run_start) int zk_run_start(std::uint32_t now) {
    return TheRunner().start(now);
}

// The clock reads now and the input is on (1) or off (0): the run goes on with everything due.
ZK_EXPORT(zk_run_step) int zk_run_step(std::uint32_t now, int input) {
    return TheRunner().step(now, input != 0);
}

// The stop command.
ZK_EXPORT(zk_run_stop) void zk_run_stop() {
    TheRunner().resetPanel(true);
}

// The check's verdict on a run given by what its outputs did: writes holds writePairs pairs
// (milliseconds since the start, output word), in time order; presses the push button's times;
// model the model's pairs, or modelPairs -1 for no model. The run is watched up to limitMs. One
// line each, in time order: "light MS BITS" for a change of the lights and "conflict MS KIND
// TEXT" for a conflict that begins (KIND: 0 both directions, 1 walk on a car's green, 2 to 4
// two colours on A, B, the pedestrians), then "differs MS" (-1 when the lights are the model's
// or there is none), "button MS,LEVEL;..." the push button's row of the timing record (each
// press on for half a second from its time), and "summary TEXT" the check's last line. Gives the
// number of conflicts.
ZK_EXPORT(zk_watch_lights)
int zk_watch_lights(const std::int32_t* writes, int writePairs, const std::int32_t* presses,
                    int pressCount, const std::int32_t* model, int modelPairs, int limitMs) {
    const auto pairs = [](const std::int32_t* from, int count) {
        core::LightsRecord record;
        for (int i = 0; i < count; ++i)
            record.push_back({from[2 * i], std::uint8_t(from[2 * i + 1])});
        return record;
    };
    const std::vector<std::int64_t> pressesMs(presses, presses + std::max(0, pressCount));
    const core::LightsRecord modelLights = pairs(model, modelPairs);
    const core::CheckReport report = core::WatchLights(
        pairs(writes, writePairs), pressesMs, limitMs, modelPairs < 0 ? nullptr : &modelLights);
    std::u16string text;
    for (const core::CrossingMonitor::Event& e : report.events)
        text += e.isConflict ? core::Concat({u"conflict ", core::Number(e.ms), u" ",
                                             core::Number(int(e.conflict)), u" ",
                                             core::ConflictText(e.conflict), u"\n"})
                             : core::Concat({u"light ", core::Number(e.ms), u" ",
                                             core::LightBits(e.word), u"\n"});
    text += core::Concat({u"differs ", core::Number(report.differsMs), u"\nbutton "});
    const std::vector<core::TimingRecord::Change> button =
        report.record.row(core::TimingRecord::Rows - 1);
    for (std::size_t i = 0; i < button.size(); ++i)
        text += core::Concat(
            {i ? u";" : u"", core::Number(button[i].ms), u",", core::Number(button[i].level)});
    text +=
        core::Concat({u"\nsummary ", core::SummaryLine(report.conflicts, report.endedMs), u"\n"});
    SetResult(text);
    return report.conflicts;
}
