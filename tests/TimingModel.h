#pragma once
// The shared table's programs (tests/TimingPrograms.h) through the desktop's interpreter in
// virtual time, with the polling pump of the check: the model every other place that runs the
// table is held to.
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/Session.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "tests/TimingPrograms.h"
#include <QList>
#include <QStringList>
#include <functional>

struct TimingChange {
    qint64 ms;
    int word;
};
using Timeline = QList<TimingChange>;

inline QString ShowTimeline(const Timeline& changes) {
    QStringList parts;
    for (const TimingChange& c : changes)
        parts.append(QStringLiteral("%1:%2").arg(c.ms).arg(c.word));
    return parts.join(QLatin1Char(' '));
}

// Notes every change of the output word, in milliseconds of the given clock since the start.
inline void RecordOutputs(SimulatedBoard& board, Timeline& out,
                          const std::function<qint64()>& since) {
    board.onOutput = [&out, since, word = 0](quint16, quint16 value) mutable {
        if (value != word)
            out.append({since(), value});
        word = value;
    };
}

// Changes before the end of the watched time.
inline Timeline ChangesBefore(Timeline changes, int runMs) {
    while (!changes.isEmpty() && changes.last().ms >= runMs)
        changes.removeLast();
    return changes;
}

// The model: the interpreter in virtual time, the button pressed at the table's times, a run
// still going stopped at the end of the watched time; its my-commands in dataFolder.
inline Timeline TimingModel(const TimingProgram& program, const QString& dataFolder) {
    Session session;
    session.DataFolder = dataFolder;
    ProgramStore store;
    MemoryView view;
    PlainPanel panel(session);
    SimulatedBoard board;
    VirtualClock clock;
    ScriptedPump pump(clock);
    RecordingMessages messages;
    Interpreter interp(session, store, view, panel, board, clock, pump, messages);
    store.setEntries(program.lines);
    interp.ChangListBox();
    for (int at : program.pressesMs) {
        pump.at(at, [&board] { board.setInput(true); });
        pump.at(at + TimingPressMs, [&board] { board.setInput(false); });
    }
    pump.at(program.runMs, [&panel] { panel.resetPanel(true); });
    Timeline out;
    const quint32 start = clock.now();
    RecordOutputs(board, out, [&clock, start] { return qint64(Clock::diff(clock.now(), start)); });
    interp.StartRun();
    return ChangesBefore(out, program.runMs);
}
