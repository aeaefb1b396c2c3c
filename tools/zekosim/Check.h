#pragma once
#include "interpreter/TimingRecord.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTextStream;

// zekosim --check SECONDS FILE [--press T1,T2,...]: the program run in virtual time with no
// window, every change of the lights and every conflict printed, then a summary line.
struct CheckRequest {
    qint64 ms = 0;                         // how long the run may go on
    QString file;                          // the program file
    QList<qint64> pressesMs;               // the push button, pressed at these times
    static constexpr qint64 PressMs = 500; // how long each press lasts
    static constexpr double LongestSeconds = 86400.0;
    // Asked now and then while the program runs: true ends the run there, as a run that
    // cannot finish (status 2, "打ち切りました"). A caller with a time budget or a "中止" asks
    // it.
    std::function<bool()> giveUp;
};

// What a run found, for a caller that reads it instead of the printed lines.
struct CheckSummary {
    int conflicts = 0;
    qint64 endedMs = 0;  // the time the run was watched to, or the program's own end
    TimingRecord record; // the lights and the push button, for a timing chart (run finished)
};

// Exit statuses of the tool.
constexpr int ExitNoConflict = 0;
constexpr int ExitConflict = 1;
constexpr int ExitBadInput = 2;

// Reads "SECONDS" and "T1,T2,..." of the command line; none, with the reason, when they are
// no numbers or out of range.
std::optional<CheckRequest> ParseCheck(const QString& seconds, const QString& file,
                                       const QString& presses, QString* error);
// Runs the check and returns the exit status: 0 without conflict, 1 with any, 2 when the file
// cannot be read, has a line that cannot run (each one named with its number, nothing run), or
// the run stopped with an error message (a my-command that is missing). onLights, when given,
// gets every change of the eight outputs to
// the millisecond; summary, when given, what the run found. Runs of their own may go on in
// several threads at once.
int RunCheck(const CheckRequest& request, QTextStream& out, QTextStream& err,
             const std::function<void(qint64 ms, quint8 word)>& onLights = {},
             CheckSummary* summary = nullptr);
