#include "tools/zekosim/Check.h"
#include "interpreter/VirtualClock.h"
#include "model/LineGrammar.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "tools/zekosim/CrossingRun.h"
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::optional<qint64> Milliseconds(const QString& text) {
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.0 || seconds > CheckRequest::LongestSeconds)
        return std::nullopt;
    return qint64(std::llround(seconds * 1000.0));
}

// The messages a run showed, as error lines: a message's line ends become "\n".
QStringList MessageLines(const RecordingMessages& messages) {
    QStringList lines;
    for (const RecordingMessages::Shown& shown : messages.shown) {
        QString text = shown.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines.append(text);
    }
    return lines;
}

// The output word after every change at or before ms.
quint8 WordAt(const LightsRecord& lights, qsizetype& next, qint64 ms, quint8 word) {
    while (next < lights.size() && lights.at(next).first <= ms)
        word = lights.at(next++).second;
    return word;
}

} // namespace

std::optional<CheckRequest> ParseCheck(const QString& seconds, const QString& file,
                                       const QString& presses, QString* error) {
    CheckRequest request;
    const std::optional<qint64> limit = Milliseconds(seconds);
    if (!limit || *limit == 0) {
        *error = QStringLiteral("秒数は 0 より大きく 86400 以下の数で書いてください: ") + seconds;
        return std::nullopt;
    }
    request.ms = *limit;
    request.file = file;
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

int CheckReport::exitStatus() const {
    if (!ran())
        return ExitBadInput;
    return conflicts > 0 ? ExitConflict : ExitNoConflict;
}

QStringList CheckReport::errorLines() const {
    if (!problems.isEmpty())
        return problems;
    QStringList lines;
    for (const Unrunnable& u : unrunnable)
        lines.append(QStringLiteral("%1 行目「%2」: %3").arg(u.number).arg(u.text, u.reason));
    return lines;
}

QString CheckReport::reason() const {
    return errorLines().join(QLatin1Char('\n')).simplified();
}

LightsRecord CheckReport::lights() const {
    LightsRecord out;
    for (const CrossingMonitor::Event& e : events)
        if (!e.isConflict)
            out.append({e.ms, e.word});
    return out;
}

CheckReport CheckProgram(const CheckRequest& request, const LightsRecord* model) {
    CheckReport report;
    VirtualClock clock;
    ScriptedPump pump(clock);
    MemoryView view;
    RecordingMessages messages;
    CrossingRun run(view, clock, pump, messages);
    if (!run.load(request.file, DataFolderFor(request.file))) {
        report.problems = MessageLines(messages);
        return report;
    }
    // A line the program cannot run as meant would end the run quietly, or switch nothing, and
    // the hand-in would pass with the good ones; it is named instead.
    const QStringList& lines = run.store.entries();
    for (int i = 0; i < lines.size(); ++i) {
        const QString reason = UnrunnableReason(lines.at(i));
        if (!reason.isEmpty())
            report.unrunnable.append({i + 1, lines.at(i), reason});
    }
    if (!report.unrunnable.isEmpty())
        return report;

    run.monitor.onEvent = [&report](const CrossingMonitor::Event& event) {
        report.events.append(event);
    };
    for (qint64 at : request.pressesMs) {
        pump.at(qint32(at), [&run] { run.press(); });
        pump.at(qint32(at + CheckRequest::PressMs), [&run] { run.release(); });
    }
    bool timeUp = false;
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
    report.problems = MessageLines(messages);
    if (gaveUp) {
        report.gaveUp = true;
        report.problems.append(QStringLiteral("%1 秒まで試したところで打ち切りました")
                                   .arg(TimeColumn(run.elapsed()).trimmed()));
    }
    report.conflicts = run.monitor.conflictCount();
    report.endedByItself = !timeUp;
    report.endedMs = timeUp ? request.ms : run.elapsed();
    report.record = run.record;
    if (model && report.ran())
        report.differsMs = FirstDifference(report.lights(), *model, request.ms);
    return report;
}

void PrintCheck(const CheckReport& report, QTextStream& out, QTextStream& err) {
    // A run that went some way prints its lights, also when a message stopped it.
    if (report.unrunnable.isEmpty()) {
        for (const CrossingMonitor::Event& event : report.events)
            out << EventLine(event) << '\n';
        if (report.ran()) {
            if (report.endedByItself)
                out << TimeColumn(report.endedMs) << QStringLiteral(" 終了") << '\n';
            out << SummaryLine(report.conflicts, report.endedMs) << '\n';
        }
    }
    out.flush();
    for (const QString& line : report.errorLines())
        err << QStringLiteral("エラー: ") << line << '\n';
    err.flush();
}

CheckReport RunAndPrintCheck(const CheckRequest& request, QTextStream& out, QTextStream& err,
                             const std::function<void(qint64 ms, quint8 word)>& onLights) {
    CheckReport report = CheckProgram(request);
    PrintCheck(report, out, err);
    if (onLights)
        for (const auto& [ms, word] : report.lights())
            onLights(ms, word);
    return report;
}

int RunCheck(const CheckRequest& request, QTextStream& out, QTextStream& err,
             const std::function<void(qint64 ms, quint8 word)>& onLights) {
    return RunAndPrintCheck(request, out, err, onLights).exitStatus();
}

qint64 FirstDifference(const LightsRecord& a, const LightsRecord& b, qint64 limitMs) {
    qsizetype nextA = 0;
    qsizetype nextB = 0;
    quint8 wordA = 0;
    quint8 wordB = 0;
    while (nextA < a.size() || nextB < b.size()) {
        qint64 at = std::numeric_limits<qint64>::max();
        if (nextA < a.size())
            at = a.at(nextA).first;
        if (nextB < b.size())
            at = std::min(at, b.at(nextB).first);
        if (at >= limitMs)
            break;
        wordA = WordAt(a, nextA, at, wordA);
        wordB = WordAt(b, nextB, at, wordB);
        if (wordA != wordB)
            return at;
    }
    return -1;
}
