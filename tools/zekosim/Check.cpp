/*
 * Parses the check's command-line text into a CheckRequest, runs the program once in virtual time,
 * and prints what the run found. CheckProgram loads the file into a CrossingRun that is driven by
 * a VirtualClock and a ScriptedPump. It names every line that cannot run and stops there if there
 * are any. Otherwise it schedules the presses, releases and final stop on the pump, then runs the
 * program to the end. Change and conflict events reach the report through the monitor's onEvent.
 * Messages, counts and the timing record are read after the run. RunAndPrintCheck and RunCheck
 * chain CheckProgram and PrintCheck.
 */
#include "tools/zekosim/Check.h"
#include "interpreter/VirtualClock.h"
#include "model/CoreText.h"
#include "model/LineGrammar.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "tools/zekosim/CrossingRun.h"
#include <QTextStream>
#include <cmath>

namespace {

// Surrounding spaces are trimmed, so " 2.5 " gives 2500 ms. Input that is not a number, is NaN or
// infinite, is negative, or exceeds LongestSeconds gives nullopt. Zero passes here, so a press at
// 0 is allowed; only the run length rejects it.
std::optional<qint64> Milliseconds(const QString& text) {
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.0 || seconds > CheckRequest::LongestSeconds)
        return std::nullopt;
    return qint64(std::llround(seconds * 1000.0));
}

// The messages a run showed, as error lines: a message's line ends become "\n".
std::vector<std::u16string> MessageLines(const RecordingMessages& messages) {
    std::vector<std::u16string> lines;
    for (const RecordingMessages::Shown& shown : messages.shown) {
        QString text = shown.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.push_back(CoreText(text));
    }
    return lines;
}

// The interpreter's timing record, as the report keeps it: the same changes at the same times.
core::TimingRecord CoreRecord(const TimingRecord& record) {
    core::TimingRecord out;
    // An unstarted record yields a default core record, so the report carries no changes at all
    // rather than a row of zeros.
    if (!record.started())
        return out;
    // Starting at 0 keeps each change's ms as the offset already stored in the source record.
    out.watchInputDirectly(true);
    out.start(0);
    for (const TimingRecord::Change& c : record.outputs())
        out.noteOutputs(quint32(c.ms), c.level);
    for (const TimingRecord::Change& c : record.input())
        out.noteInput(quint32(c.ms), c.level != 0);
    // Ends the core record at the source's length, so the last level holds until then.
    out.finish(quint32(record.lengthMs()));
    return out;
}

} // namespace

std::optional<CheckRequest> ParseCheck(const QString& seconds, const QString& file,
                                       const QString& presses, QString* error) {
    CheckRequest request;
    const std::optional<qint64> limit = Milliseconds(seconds);
    // A zero-length limit is refused as well as an invalid one, so every run has some time in it.
    if (!limit || *limit == 0) {
        *error = QStringLiteral("秒数は 0 より大きく 86400 以下の数で書いてください: ") + seconds;
        return std::nullopt;
    }
    request.ms = *limit;
    request.file = file;
    // An empty list means no presses. "1,2.5" gives 1000 and 2500. An empty part such as in "1,,2"
    // fails to parse, so the whole request is refused. Times are kept in the given order,
    // duplicates included.
    if (!presses.isEmpty()) {
        for (const QString& part : presses.split(QLatin1Char(','))) {
            const std::optional<qint64> at = Milliseconds(part);
            if (!at) {
                *error =
                    QStringLiteral("押しボタンの時刻は秒の数をコンマで区切って書いてください: ") +
                    presses;
                return std::nullopt;
            }
            request.pressesMs.append(*at);
        }
    }
    return request;
}

CheckReport CheckProgram(const CheckRequest& request, const LightsRecord* model) {
    CheckReport report;
    VirtualClock clock;
    ScriptedPump pump(clock);
    MemoryView view;
    RecordingMessages messages;
    CrossingRun run(view, clock, pump, messages);
    // If the file cannot be read, the report holds only the messages load showed; nothing runs,
    // and events and record stay empty.
    if (!run.load(request.file, DataFolderFor(request.file))) {
        report.problems = MessageLines(messages);
        return report;
    }
    // A line the program cannot run as meant would end the run quietly, or switch nothing, and
    // the hand-in would pass with the good ones; it is named instead.
    const QStringList& lines = run.store.entries();
    // Entries are numbered from 1, as in the program listing.
    for (int i = 0; i < lines.size(); ++i) {
        const QString reason = UnrunnableReason(lines.at(i));
        if (!reason.isEmpty())
            report.unrunnable.push_back({i + 1, CoreText(lines.at(i)), CoreText(reason)});
    }
    // Any unrunnable line returns before the run, so the report holds only these lines and no
    // events.
    if (!report.unrunnable.empty())
        return report;

    // The lambda holds a reference to the local report. It is cleared at the stop and at a
    // give-up, so the switch-off those cause is never recorded.
    run.monitor.onEvent = [&report](const CrossingMonitor::Event& event) {
        report.events.push_back(event);
    };
    // Each press lasts PressMs. Overlapping presses keep the input on until the last release,
    // because CrossingRun counts them. The longest run, 86,400,000 ms, still fits in qint32.
    for (qint64 at : request.pressesMs) {
        pump.at(qint32(at), [&run] { run.press(); });
        pump.at(qint32(at + CheckRequest::PressMs), [&run] { run.release(); });
    }
    bool timeUp = false;
    // The stop runs at request.ms on the virtual clock. If the program ends earlier, this entry
    // never fires and timeUp stays false.
    pump.at(qint32(request.ms), [&] {
        // What the stop itself switches is no part of the program's own run.
        timeUp = true;
        run.monitor.onEvent = nullptr;
        run.stop();
    });

    bool gaveUp = false;
    if (request.giveUp) {
        int passes = 0;
        pump.onPass = [&] {
            // A look every simulated second costs nothing next to the run.
            if (gaveUp || ++passes % 100 != 0 || !request.giveUp())
                return;
            gaveUp = true;
            run.monitor.onEvent = nullptr;
            run.stop();
        };
    }

    run.run();
    // Messages are read after the run, so those shown during it, such as a missing command, become
    // problems.
    report.problems = MessageLines(messages);
    if (gaveUp) {
        report.gaveUp = true;
        report.problems.push_back(CoreText(QStringLiteral("%1 秒まで試したところで打ち切りました")
                                               .arg(TimeColumn(run.elapsed()).trimmed())));
    }
    report.conflicts = run.monitor.conflictCount();
    // endedMs is request.ms when time ran out. Otherwise it is the elapsed time at which the
    // program ended or gave up.
    report.endedByItself = !timeUp;
    report.endedMs = timeUp ? request.ms : run.elapsed();
    report.record = CoreRecord(run.record);
    // The model is compared only for a run that ran, and only up to request.ms.
    if (model && report.ran())
        report.differsMs = FirstDifference(report.lights(), *model, request.ms);
    return report;
}

// The text itself comes from the core printer. Each stream is flushed on its own, so out is
// complete before err is written.
void PrintCheck(const CheckReport& report, QTextStream& out, QTextStream& err) {
    const core::CheckPrintout printed = core::PrintedCheck(report);
    out << FromCore(printed.out);
    out.flush();
    err << FromCore(printed.err);
    err.flush();
}

CheckReport RunAndPrintCheck(const CheckRequest& request, QTextStream& out, QTextStream& err,
                             const std::function<void(qint64 ms, quint8 word)>& onLights) {
    CheckReport report = CheckProgram(request);
    PrintCheck(report, out, err);
    // onLights gets each change only after the report has been printed, in the order
    // report.lights() lists them.
    if (onLights)
        for (const auto& [ms, word] : report.lights())
            onLights(ms, word);
    return report;
}

int RunCheck(const CheckRequest& request, QTextStream& out, QTextStream& err,
             const std::function<void(qint64 ms, quint8 word)>& onLights) {
    return RunAndPrintCheck(request, out, err, onLights).exitStatus();
}
