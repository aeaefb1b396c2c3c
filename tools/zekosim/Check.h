#pragma once
#include "interpreter/TimingRecord.h"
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

// The outputs' changes of one run, in order: the time from the start and the new output word.
using LightsRecord = QList<std::pair<qint64, quint8>>;

// Everything one check found, as a value: zekosim --check prints it, the class server window's
// list, preview and pictures read it. Nothing in it is read back out of printed text.
struct CheckReport {
    // A line of the program that cannot run as meant; when there is any, nothing is run.
    struct Unrunnable {
        int number; // from 1
        QString text;
        QString reason;
    };
    // Why the program could not be checked: the file, or a my-command, cannot be read (each as
    // its message says it, lines joined with "\n"). Empty when the run went through.
    QStringList problems;
    QList<Unrunnable> unrunnable;
    // Every change of the lights and every conflict that began, in order, with its time.
    QList<CrossingMonitor::Event> events;
    int conflicts = 0;
    bool endedByItself = false; // the program ended before the time was up
    qint64 endedMs = 0;         // the time the run was watched to, or the program's own end
    TimingRecord record;        // the lights and the push button, for a timing chart
    // With a model's lights: the first moment the outputs are not the model's; -1 when never.
    qint64 differsMs = -1;
    bool gaveUp = false; // the request's giveUp ended the run (one of the problems says so)

    bool ran() const { return problems.isEmpty() && unrunnable.isEmpty(); }
    // 0 no conflict, 1 at least one, 2 could not be checked.
    int exitStatus() const;
    // The error lines as zekosim prints them, without their "エラー: ".
    QStringList errorLines() const;
    // The same in one line, for a list's cell.
    QString reason() const;
    // The changes of the eight outputs alone.
    LightsRecord lights() const;
};

// Exit statuses of the tool.
constexpr int ExitNoConflict = 0;
constexpr int ExitConflict = 1;
constexpr int ExitBadInput = 2;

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
// The first time, before limitMs, at which the two runs' outputs differ; -1 when never. Changes
// at one moment (a my-command's end switches everything off for an instant) count as their last.
qint64 FirstDifference(const LightsRecord& a, const LightsRecord& b, qint64 limitMs);
