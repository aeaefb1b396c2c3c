#pragma once
// moc reads the headers a window's header includes and cannot parse <coroutine>'s concepts.
#ifndef Q_MOC_RUN
#include "core/Run.h"
#endif
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class ProgramStore;
class ProgramView;
class RunPanel;
class IoBoard;
class Clock;
class RunDriver;
class EventPump;
class Messages;
class TimingRecord;
struct Session;

using LineJump = core::LineJump;

// The core's run (core/Run.h) on the window's thread: the store and the view, the panel, the
// board, the clock and the message boxes behind the core's interfaces. The run asks its driver
// for the events, sleeps and pauses it needs between steps, and goes on when the driver resumes
// it. Without a driver of its own the run is driven at once, in the call that starts it, with
// the given clock and pump (virtual time for the check and the tests).
class Interpreter {
public:
    Interpreter(Session& session, ProgramStore& store, ProgramView& view, RunPanel& panel,
                IoBoard& board, Clock& clock, EventPump& pump, Messages& messages);
    ~Interpreter();

    // The run command, the one way every caller starts a run: outputs off, no stop pending,
    // the run highlight, then the program from line 1. ended runs once the run is over. With a
    // driver the call returns at once; without, once the run is over.
    void StartRun(std::function<void()> ended = {});
    bool running() const { return run_.running(); }
    // A run in progress is driven by driver from now on (nullptr: by the clock and the pump, at
    // once). The driver outlives its use.
    void setDriver(RunDriver* driver) { driver_ = driver; }
    // For the driver: what the run waits for, and going on once that was served.
    runstep::Wake wake() const { return run_.wake(); }
    runstep::Wake resume();

    // Ends a run from outside it (the quit): end row, flags, lamps, outputs and rebuild,
    // driven at once by the clock and the pump.
    void StopProgram();
    void SetOutputBit(bool on, const QString& line);
    void ClearOutputs() { run_.ClearOutputs(); }
    // Waits ms as passes of 10 ms would: 10 x (floor(ms / 10) + 2) ms, letting events run.
    // atLastPass runs once the last pass has begun and its events have run. Driven at once by
    // the clock and the pump.
    void WaitMs(float ms, const std::function<void()>& atLastPass = {});
    // A time line's wait with its countdown, driven at once by the clock and the pump.
    void WaitTime(const QString& line);
    // Rebuilds the view from the store in the present mode and sets lblList.
    void ChangListBox() { run_.ChangListBox(); }
    // The input bit of a value read from InputPort: mask 128 on port 889, 4 on any other.
    bool InputIsOn(quint16 value) const { return run_.InputIsOn(value); }

    IoBoard& board() { return board_; }
    // Lets a window run in virtual time: the clock and the event pass of every later wait.
    void setTimeSeams(Clock& clock, EventPump& pump);
    // Every run from now on is recorded there (the outputs, the input as read, the times);
    // nullptr records nothing.
    void setTimingRecord(TimingRecord* record);

    // ---- run state ----
    const std::vector<LineJump>& lineJumps() const { return run_.LineJumps; }
    const std::vector<qint32>& lineCounts() const { return run_.LineCounts; }
    qint32 waitSeconds() const { return run_.WaitSeconds; }
    // The calling program, set aside while a my-command runs.
    struct CallerFrame {
        QStringList store;
        QStringList view;
        QVector<LineJump> jumps;
        QVector<qint32> counts;
        int outputs = 0;
    };
    CallerFrame callerFrame() const;
    // True while a timed wait refreshes its countdown (the window's tmrCount).
    bool countdownEnabled() const { return run_.countdownEnabled(); }

private:
    class Rows;
    class Panel;
    class Time;
    class Record;

    bool sleepsUntilDue(bool ownMachine) const;
    void serveNow(const runstep::Wake& wake);
    // A my-command's lines from the class folder (DataFolder).
    core::MyCommandFile LoadFromClassFolder(const std::u16string& name) const;

    Session& session_;
    IoBoard& board_;
    Clock* clock_;
    EventPump* pump_;
    std::unique_ptr<Rows> rows_;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<Time> time_;
    std::unique_ptr<Record> record_;
    core::Run run_;

    RunDriver* driver_ = nullptr;
    std::function<void()> ended_;
};
