#pragma once
// The run of a program, line by line, as a step machine (core/RunStep.h): what each line does,
// the waits of 10 ms passes with their deadlines, the countdown, counts and jumps, the input
// test, my-command calls, the finish mark and the end row. The run touches the world only
// through the small interfaces below; the desktop puts its window, board and clock behind them,
// the browser's module its own.
#include "core/RunFlags.h"
#include "core/RunStep.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The colour of the selected row: idle, running, running a my-command.
enum class RunHighlight { Idle, Run, MyCommand };

// The program's entries and the rows that show them, with the selected (running) row.
class RunRows {
public:
    virtual ~RunRows() = default;
    virtual int entryCount() const = 0;
    virtual std::u16string entry(int index) const = 0;
    virtual std::vector<std::u16string> entries() const = 0;
    virtual void setEntries(const std::vector<std::u16string>& entries) = 0;

    virtual int rowCount() const = 0;
    virtual std::u16string rowText(int row) const = 0; // "" for a row that is not there
    virtual void setRowText(int row, const std::u16string& text) = 0;
    virtual void addRow(const std::u16string& text) = 0;
    virtual void removeRow(int row) = 0;
    virtual void clearRows() = 0;
    virtual void selectRow(int row) = 0;            // -1 clears the selection
    virtual int currentRow() const = 0;             // -1 when no row is selected
    virtual std::u16string currentText() const = 0; // "" when no row is selected
    virtual void setHighlight(RunHighlight highlight) = 0;
    // Rebuilds the rows from the entries (connector columns, the blank row unless in
    // my-command mode) and gives the number of entries.
    virtual int rebuild(bool myCommandMode) = 0;
};

// What a run paints and switches besides the rows, and the messages it shows.
class RunPanel {
public:
    virtual ~RunPanel() = default;
    // Lamp i (0..7) with its two wires.
    virtual void paintOutputLamp(int i, bool on) = 0;
    virtual void paintInputLamp(bool on) = 0;
    virtual void paintInputWire(bool on) = 0;
    virtual void showInputLamp(bool shown) = 0;
    // Run menu shown and stop command hidden (idle), or the other way round (running).
    virtual void showRunMenu(bool runMenuShown) = 0;
    virtual bool myCommandMode() const = 0;
    virtual void setMyCommandMode(bool on) = 0;
    // The program's file name, and the label that shows it.
    virtual std::u16string currentFileName() const = 0;
    virtual void setFileNameLabel(const std::u16string& text) = 0;
    virtual void setListCount(int n) = 0;
    // While off the window does not see its function keys.
    virtual void setKeyPreview(bool on) = 0;
    // Sets StopRequested and brings back the idle panel.
    virtual void resetPanel(bool reloadCaptions) = 0;
    // Ends the whole application at once (a quit confirmed during a run).
    virtual void quitApplication() = 0;
    // A short line in the message strip: why something ended or was refused.
    virtual void showReason(const std::u16string& text) = 0;
    // A message box with an error, and the one for a file that cannot be read.
    virtual void showError(const std::u16string& title, const std::u16string& text) = 0;
    virtual void showFileError(const std::u16string& shownPath, const std::u16string& problem) = 0;
};

// The clock, and whoever serves the requests of steps driven at once.
class RunTime {
public:
    virtual ~RunTime() = default;
    // A free-running 32-bit millisecond counter; take differences with diff().
    virtual std::uint32_t now() const = 0;
    // True where a sleep lasts until its time unless an event cuts it short: the waits then end
    // on the deadlines of exact passes. Asked for the run itself (ownMachine) or for steps
    // driven at once.
    virtual bool sleepsUntilDue(bool ownMachine) const = 0;
    // Serves one request of steps driven at once, inside the call.
    virtual void serveNow(const runstep::Wake& wake) = 0;

    static constexpr int PassMs = RunPassMs;
    // Wrap-safe difference of two readings.
    static std::int32_t diff(std::uint32_t later, std::uint32_t earlier) {
        return std::int32_t(later - earlier);
    }
};

// Where a run notes what it did with the outputs and the input (the timing record).
class RunRecord {
public:
    virtual ~RunRecord() = default;
    virtual void start() = 0;
    virtual void finish() = 0;
    virtual void noteOutputs(std::uint8_t word) = 0;
    virtual void noteInputRead(std::uint32_t seenAt, bool on) = 0;
};

// The jump record of one program line: the line it names and, for a count line, its count.
struct LineJump {
    std::int32_t Target = 0;
    std::int32_t Limit = 0;
};

// A my-command's lines as its loader gives them, or why they cannot be had.
struct MyCommandFile {
    std::vector<std::u16string> lines;
    std::u16string shownPath;
    std::u16string problem; // "" when the lines are there
};
using MyCommandLoader = std::function<MyCommandFile(const std::u16string& name)>;

class Run {
public:
    template <class T = void> using Task = runstep::Task<T>;

    Run(RunFlags& flags, RunRows& rows, RunPanel& panel, RunBoard& board, RunTime& time);

    // The run command: outputs off, no stop pending, the run highlight, then the program from
    // line 1, up to its first request. The caller serves the requests and resumes.
    runstep::Wake begin();
    runstep::Wake resume() { return machine_.resume(); }
    runstep::Wake wake() const { return machine_.wake(); }
    bool running() const { return machine_.running(); }
    // Drives steps at once with RunTime::serveNow, beside a run that may be waiting.
    void runNow(Task<> steps);

    void setMyCommandLoader(MyCommandLoader loader) { loader_ = std::move(loader); }
    // Every run from now on is noted there; nullptr notes nothing.
    void setRecord(RunRecord* record) { record_ = record; }

    void SetOutputBit(bool on, std::u16string_view line);
    void ClearOutputs();
    // Rebuilds the rows from the entries in the present mode and sets the line count.
    void ChangListBox();
    // The input bit of a value read from the input port: mask 128 on port 889, 4 on any other.
    bool InputIsOn(std::uint16_t value) const;

    // ---- the steps of a run ----
    Task<> RunProgram(int start);
    Task<> ExecuteLine(int index);
    // Ends a run: end row, flags, lamps, outputs and rebuild.
    Task<> StopProgramSteps();
    // Waits ms as passes of 10 ms would: 10 x (floor(ms / 10) + 2) ms, letting events run.
    // atLastPass runs once the last pass has begun and its events have run: what it sees is
    // what a polling wait sees at its end, also where later events wake a sleeping one.
    Task<> WaitMsSteps(float ms, std::function<void()> atLastPass = {});
    // A time line's wait with its countdown.
    Task<> WaitTimeSteps(std::u16string line);
    int CountAndJump(int i);
    Task<int> TestInput(std::u16string line, int i);
    // True when the run goes on with the next line, false when it is over.
    Task<bool> CallMyCommand(std::u16string line);

    static const std::u16string& finishMark();
    static const std::u16string& endRow();

    // ---- run state ----
    std::vector<LineJump> LineJumps;
    std::vector<std::int32_t> LineCounts;
    std::int32_t WaitStart = 0;   // clock reading at the start of the current timed wait
    std::int32_t WaitSeconds = 0; // its seconds, nearest whole number, halves to even
    // The calling program, set aside while a my-command runs.
    struct CallerFrame {
        std::vector<std::u16string> store;
        std::vector<std::u16string> view;
        std::vector<LineJump> jumps;
        std::vector<std::int32_t> counts;
        int outputs = 0;
    };
    const CallerFrame& callerFrame() const { return caller_; }
    // True while a timed wait refreshes its countdown.
    bool countdownEnabled() const { return countdownEnabled_; }

private:
    // Where a wait or a pause counts from: the previous one's deadline when it ended on it a
    // moment ago, else now.
    std::uint32_t countedFrom();
    Task<> startRun();
    // A pause with no events for a mark to be seen (the finish mark, the end row), ms from the
    // moment it is painted.
    Task<> pause(int ms);
    bool sleepsUntilDue() const { return time_.sleepsUntilDue(m_ == &machine_); }
    void countdownTick(std::uint32_t now);
    // Milliseconds from now to the next 50 ms refresh that changes the countdown's text.
    std::int64_t msToCountdownChange(std::uint32_t now) const;
    void paintLampsFromOutputBits();
    // The output word just written, into the record.
    void noteOutputs();
    // The index a jump goes to; past the last row when the number is no usable line.
    int jumpIndex(float lineNumber) const;
    void removeTrailingBlankRow();

    RunFlags& flags_;
    RunRows& rows_;
    RunPanel& panel_;
    RunBoard& board_;
    RunTime& time_;

    runstep::Machine machine_;
    // The machine the steps ask: the run's, or one that runNow drives.
    runstep::Machine* m_ = &machine_;
    MyCommandLoader loader_;
    CallerFrame caller_;
    RunRecord* record_ = nullptr;
    bool countdownEnabled_ = false;
    std::uint32_t lastTick_ = 0;
    // The deadline the previous wait ended on, or the start of the run: a wait that follows
    // it a moment later counts from it.
    std::optional<std::uint32_t> endedOnDeadline_;
};

} // namespace core
