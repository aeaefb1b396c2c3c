#pragma once
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/Session.h"
#include "interpreter/TimingRecord.h"
#include "model/ClassFolder.h"
#include "model/ProgramStore.h"
#include "platform/core/SimulatedBoard.h"
#include "tools/zekosim/Crossing.h"
#include <QString>

class Clock;
class EventPump;
class Messages;
class ProgramView;

// One program on the crossing: the main window's interpreter, its pacing and its line
// semantics, on a simulated board whose eight outputs are the crossing's lights.
class CrossingRun {
public:
    CrossingRun(ProgramView& view, Clock& clock, EventPump& pump, Messages& messages);

    // Reads the program file; false, with the message shown, when it cannot be read.
    bool load(const QString& path, const QString& dataFolder);
    // As F7 in the main window: outputs off, from line 1 until the end or a stop. The lights
    // are watched from here on, with the time counted from the start. ended runs once the run
    // is over: at once in virtual time, later where a driver drives it (the window's timer).
    void run(std::function<void()> ended = {});
    // A stop as the main window's stop actions request it; the run ends at its next check.
    void stop();
    bool running() const { return session.RunActive; }
    // Milliseconds since the run started.
    qint64 elapsed() const;
    // The push button: pressed and released; the input is on while any press lasts.
    void press();
    void release();

    Session session;
    ProgramStore store;
    SimulatedBoard board;
    PlainPanel panel;
    CrossingMonitor monitor;
    // The lights and the push button of the last run, for its timing chart.
    TimingRecord record;
    Interpreter interp;

private:
    ProgramView& view_;
    Clock& clock_;
    Messages& messages_;
    quint32 start_ = 0;
    int presses_ = 0;
};
