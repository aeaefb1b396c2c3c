#include "tools/grading/HandInCheck.h"
#include "tools/zekosim/Check.h"
#include "tools/zekosim/Crossing.h"
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <limits>

namespace {

struct Run {
    int status = ExitBadInput;
    CheckSummary summary;
    LightsRecord lights;
    QString reason;
};

Run RunFile(const Assignment& assignment, const QString& path) {
    CheckRequest request;
    request.ms = assignment.ms;
    request.file = path;
    request.pressesMs = assignment.pressesMs;
    QString printed;
    QString errors;
    QTextStream out(&printed);
    QTextStream err(&errors);
    Run run;
    run.status = RunCheck(
        request, out, err,
        [&run](qint64 ms, quint8 word) {
            run.lights.append({ms, word});
        },
        &run.summary);
    // The check's error lines, one after the other, without their "エラー: ".
    QStringList reasons;
    for (QString line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line.remove(QStringLiteral("エラー: "));
        reasons.append(line.simplified());
    }
    run.reason = reasons.join(QLatin1Char(' '));
    return run;
}

// The output word after every change at or before ms.
quint8 WordAt(const LightsRecord& lights, qsizetype& next, qint64 ms, quint8 word) {
    while (next < lights.size() && lights.at(next).first <= ms)
        word = lights.at(next++).second;
    return word;
}

} // namespace

QString HandInResult::text() const {
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Checking:
        return QStringLiteral("確認中");
    case Kind::Safe:
        return QStringLiteral("問題なし");
    case Kind::Dangerous:
        return QStringLiteral("危ない！ %1 回").arg(conflicts);
    case Kind::Same:
        return QStringLiteral("お手本と同じ");
    case Kind::Differs:
        return QStringLiteral("お手本と違う (%1 秒)").arg(TimeColumn(differsMs).trimmed());
    case Kind::Unreadable:
        return QStringLiteral("読めません（%1）").arg(reason);
    }
    return {};
}

bool HandInResult::bad() const {
    return kind == Kind::Dangerous || kind == Kind::Differs || kind == Kind::Unreadable;
}

std::shared_ptr<const ModelRun> RunModel(const Assignment& assignment) {
    auto model = std::make_shared<ModelRun>();
    if (assignment.kind != Assignment::Kind::Compare)
        return model;
    if (assignment.model.isEmpty()) {
        model->problem = QStringLiteral("お手本のプログラムが選ばれていません");
        return model;
    }
    Run run = RunFile(assignment, assignment.model);
    if (run.status == ExitBadInput)
        model->problem = QStringLiteral("お手本: ") + run.reason;
    model->lights = std::move(run.lights);
    model->record = run.summary.record;
    model->endedMs = run.summary.endedMs;
    return model;
}

HandInResult CheckHandIn(const Assignment& assignment, const ModelRun* model, const QString& path) {
    HandInResult result;
    if (assignment.kind == Assignment::Kind::None)
        return result;
    if (path.isEmpty()) {
        result.kind = HandInResult::Kind::Unreadable;
        result.reason = QStringLiteral("ファイルに保存できませんでした");
        return result;
    }
    // Without a model that runs there is nothing to compare with: the hand-in stays unchecked
    // (the teacher is told about the model), rather than seeming unreadable itself.
    if (assignment.kind == Assignment::Kind::Compare && (!model || !model->problem.isEmpty()))
        return result;
    const Run run = RunFile(assignment, path);
    if (run.status == ExitBadInput) {
        result.kind = HandInResult::Kind::Unreadable;
        result.reason = run.reason;
    } else if (assignment.kind == Assignment::Kind::Crossing) {
        result.conflicts = run.summary.conflicts;
        result.kind =
            result.conflicts > 0 ? HandInResult::Kind::Dangerous : HandInResult::Kind::Safe;
    } else {
        result.differsMs = FirstDifference(run.lights, model->lights, assignment.ms);
        result.kind = result.differsMs < 0 ? HandInResult::Kind::Same : HandInResult::Kind::Differs;
    }
    return result;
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
