#pragma once
#include "core/Check.h"
#include "tools/zekosim/Crossing.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QTextStream;

// zekosim --check SECONDS FILE [--press T1,T2,...]: the program run in virtual time with no
// window, every change of the lights and every conflict printed, then a summary line.
struct CheckRequest {
    qint64 ms = 0;                                   // how long the run may go on
    QString file;                                    // the program file
    QList<qint64> pressesMs;                         // the push button, pressed at these times
    static constexpr qint64 PressMs = core::PressMs; // how long each press lasts
    static constexpr double LongestSeconds = 86400.0;
    // Asked now and then while the program runs: true ends the run there, as a run that
    // cannot finish (status 2, "打ち切りました"). A caller with a time budget or a "中止" asks
    // it.
    std::function<bool()> giveUp;
};

// The report itself and its words are the core's (core/Check.h); here the program is run.
using CheckReport = core::CheckReport;
using LightsRecord = core::LightsRecord;
using core::FirstDifference;

// Exit statuses of the tool.
constexpr int ExitNoConflict = core::ExitNoConflict;
constexpr int ExitConflict = core::ExitConflict;
constexpr int ExitBadInput = core::ExitBadInput;

// Reads "SECONDS" and "T1,T2,..." of the command line; none, with the reason, when they are
// no numbers or out of range.
std::optional<CheckRequest> ParseCheck(const QString& seconds, const QString& file,
                                       const QString& presses, QString* error);
// Runs the program once in virtual time, as the request says, and returns what it found; with
// model, also where its lights first differ from the model's (before request.ms). Checks of
// their own may go on in several threads at once.
CheckReport CheckProgram(const CheckRequest& request, const LightsRecord* model = nullptr);
// What zekosim --check prints of a report: the changes and conflicts with their times and the
// summary on out, the reasons on err.
void PrintCheck(const CheckReport& report, QTextStream& out, QTextStream& err);
// Both, returning the exit status: 0 without conflict, 1 with any, 2 when the file cannot be
// read, has a line that cannot run (each one named with its number, nothing run), or the run
// stopped with an error message (a my-command that is missing). onLights, when given, gets
// every change of the eight outputs to the millisecond.
int RunCheck(const CheckRequest& request, QTextStream& out, QTextStream& err,
             const std::function<void(qint64 ms, quint8 word)>& onLights = {});
// The same run and print, giving the whole report for what a caller adds (the chart).
CheckReport RunAndPrintCheck(const CheckRequest& request, QTextStream& out, QTextStream& err,
                             const std::function<void(qint64 ms, quint8 word)>& onLights);
