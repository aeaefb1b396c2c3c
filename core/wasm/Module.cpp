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
#include "core/StringTable.h"
#include "core/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
