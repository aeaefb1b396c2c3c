#include "tools/zekosim/Check.h"
#include "interpreter/VirtualClock.h"
#include "model/LineGrammar.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "tools/zekosim/CrossingRun.h"
#include <QTextStream>
#include <cmath>

namespace {

std::optional<qint64> Milliseconds(const QString& text) {
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.0 || seconds > CheckRequest::LongestSeconds)
        return std::nullopt;
    return qint64(std::llround(seconds * 1000.0));
}

void PrintMessages(const RecordingMessages& messages, QTextStream& err) {
    for (const RecordingMessages::Shown& shown : messages.shown) {
        QString text = shown.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        err << QStringLiteral("エラー: ") << text << '\n';
    }
    err.flush();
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

int RunCheck(const CheckRequest& request, QTextStream& out, QTextStream& err,
             const std::function<void(qint64 ms, quint8 word)>& onLights, CheckSummary* summary) {
    VirtualClock clock;
    ScriptedPump pump(clock);
    MemoryView view;
    RecordingMessages messages;
    CrossingRun run(view, clock, pump, messages);
    if (!run.load(request.file, DataFolderFor(request.file))) {
        PrintMessages(messages, err);
        return ExitBadInput;
    }
    // A line the program cannot run as meant would end the run quietly, or switch nothing, and
    // the hand-in would pass with the good ones; it is named instead.
    bool unrunnable = false;
    const QStringList& lines = run.store.entries();
    for (int i = 0; i < lines.size(); ++i) {
        const QString reason = UnrunnableReason(lines.at(i));
        if (reason.isEmpty())
            continue;
        err << QStringLiteral("エラー: %1 行目「%2」: %3").arg(i + 1).arg(lines.at(i), reason)
            << '\n';
        unrunnable = true;
    }
    if (unrunnable) {
        err.flush();
        return ExitBadInput;
    }

    run.monitor.onEvent = [&out, &onLights](const CrossingMonitor::Event& event) {
        out << EventLine(event) << '\n';
        if (onLights && !event.isConflict)
            onLights(event.ms, event.word);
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
    out.flush();
    if (gaveUp) {
        err << QStringLiteral("エラー: %1 秒まで試したところで打ち切りました")
                   .arg(TimeColumn(run.elapsed()).trimmed())
            << '\n';
        err.flush();
        return ExitBadInput;
    }
    if (!messages.shown.isEmpty()) {
        PrintMessages(messages, err);
        return ExitBadInput;
    }
    const qint64 ended = timeUp ? request.ms : run.elapsed();
    if (!timeUp)
        out << TimeColumn(ended) << QStringLiteral(" 終了") << '\n';
    out << SummaryLine(run.monitor.conflictCount(), ended) << '\n';
    if (summary)
        *summary = {run.monitor.conflictCount(), ended, run.record};
    out.flush();
    return run.monitor.conflictCount() > 0 ? ExitConflict : ExitNoConflict;
}
