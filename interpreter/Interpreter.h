#pragma once
// moc reads the headers a window's header includes and cannot parse <coroutine>'s concepts.
#ifndef Q_MOC_RUN
#include "core/RunStep.h"
#endif
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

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

// The jump record of one program line: the line it names and, for a count line, its count.
struct LineJump {
    qint32 Target = 0;
    qint32 Limit = 0;
};

// Runs the program in the store line by line on the window's thread, as a step machine: the run
// asks its driver for the events, sleeps and pauses it needs between steps, and goes on when
// the driver resumes it. Without a driver of its own the run is driven at once, in the call
// that starts it, with the given clock and pump (virtual time for the check and the tests).
class Interpreter {
public:
    template <class T = void> using Task = runstep::Task<T>;

    Interpreter(Session& session, ProgramStore& store, ProgramView& view, RunPanel& panel,
                IoBoard& board, Clock& clock, EventPump& pump, Messages& messages);
    ~Interpreter();

    // The run command, the one way every caller starts a run: outputs off, no stop pending,
    // the run highlight, then the program from line 1. ended runs once the run is over. With a
    // driver the call returns at once; without, once the run is over.
    void StartRun(std::function<void()> ended = {});
    bool running() const { return machine_.running(); }
    // A run in progress is driven by driver from now on (nullptr: by the clock and the pump, at
    // once). The driver outlives its use.
    void setDriver(RunDriver* driver) { driver_ = driver; }
    // For the driver: what the run waits for, and going on once that was served.
    runstep::Wake wake() const { return machine_.wake(); }
    runstep::Wake resume();

    // A my-command's lines as its loader gives them, or why they cannot be had (the message's
    // path and reason).
    struct MyCommand {
        QStringList lines;
        QString shownPath;
        QString problem; // "" when the lines are there
    };
    using MyCommandLoader = std::function<MyCommand(const QString& name)>;
    // Where the run gets its my-commands; without one, from the class folder (DataFolder).
    void setMyCommandLoader(MyCommandLoader loader) { loader_ = std::move(loader); }
    MyCommand LoadFromClassFolder(const QString& name) const;

    // Ends a run from outside it (the quit): end row, flags, lamps, outputs and rebuild,
    // driven at once by the clock and the pump.
    void StopProgram();
    void SetOutputBit(bool on, const QString& line);
    void ClearOutputs();
    // Waits ms as passes of 10 ms would: 10 x (floor(ms / 10) + 2) ms, letting events run.
    // atLastPass runs once the last pass has begun and its events have run: what it sees is
    // what a polling wait sees at its end, also where later events wake a sleeping one.
    // Driven at once by the clock and the pump.
    void WaitMs(float ms, const std::function<void()>& atLastPass = {});
    // A time line's wait with its countdown, driven at once by the clock and the pump.
    void WaitTime(const QString& line);
    // Rebuilds the view from the store in the present mode and sets lblList.
    void ChangListBox();
    // The input bit of a value read from InputPort: mask 128 on port 889, 4 on any other.
    bool InputIsOn(quint16 value) const;

    IoBoard& board() { return board_; }
    // Lets a window run in virtual time: the clock and the event pass of every later wait.
    void setTimeSeams(Clock& clock, EventPump& pump);
    // Every run from now on is recorded there (the outputs, the input as read, the times);
    // nullptr records nothing.
    void setTimingRecord(TimingRecord* record) { record_ = record; }

    // ---- run state, as the main window keeps it ----
    QVector<LineJump> LineJumps;
    QVector<qint32> LineCounts;
    qint32 WaitStart = 0;   // clock reading at the start of the current timed wait
    qint32 WaitSeconds = 0; // its seconds, nearest whole number, halves to even
    // The calling program, set aside while a my-command runs.
    struct CallerFrame {
        QStringList store;
        QStringList view;
        QVector<LineJump> jumps;
        QVector<qint32> counts;
        int outputs = 0;
    };
    const CallerFrame& callerFrame() const { return caller_; }

    // True while a timed wait refreshes its countdown (the window's tmrCount).
    bool countdownEnabled() const { return countdownEnabled_; }

    // ---- the steps of a run ----
    Task<> RunProgram(int start);
    Task<> ExecuteLine(int index);
    Task<> StopProgramSteps();
    Task<> WaitMsSteps(float ms, std::function<void()> atLastPass = {});
    Task<> WaitTimeSteps(QString line);
    int CountAndJump(int i);
    Task<int> TestInput(QString line, int i);
    // True when the run goes on with line i + 1, false when it is over.
    Task<bool> CallMyCommand(QString line);

    static QString finishMark();
    static QString endRow();

private:
    // Where a wait or a pause counts from: the previous one's deadline when it ended on it a
    // moment ago, else now.
    quint32 countedFrom();
    Task<> startRun();
    // A pause with no events for a mark to be seen (the finish mark, the end row), ms from the
    // moment it is painted.
    Task<> pause(int ms);
    // Drives steps at once with the clock and the pump, beside a run that may be waiting.
    void runNow(Task<> steps);
    void serveNow(const runstep::Wake& wake);
    bool sleepsUntilDue() const;
    void countdownTick(quint32 now);
    // Milliseconds from now to the next 50 ms refresh that changes the countdown's text.
    qint64 msToCountdownChange(quint32 now) const;
    // Every output lamp as OutputBits says.
    void paintLampsFromOutputBits();
    // The output word just written, into the timing record.
    void noteOutputs();
    // The index a jump goes to; past the last row when the number is no usable line.
    int jumpIndex(float lineNumber) const;

    Session& session_;
    ProgramStore& store_;
    ProgramView& view_;
    RunPanel& panel_;
    IoBoard& board_;
    Clock* clock_;
    EventPump* pump_;
    Messages& messages_;

    RunDriver* driver_ = nullptr;
    runstep::Machine machine_;
    // The machine the steps ask: the run's, or one that runNow drives.
    runstep::Machine* m_ = &machine_;
    std::function<void()> ended_;
    MyCommandLoader loader_;
    CallerFrame caller_;
    TimingRecord* record_ = nullptr;
    bool countdownEnabled_ = false;
    quint32 lastTick_ = 0;
    // The deadline the previous wait ended on, or the start of the run: a wait that follows
    // it a moment later counts from it.
    std::optional<quint32> endedOnDeadline_;
};
