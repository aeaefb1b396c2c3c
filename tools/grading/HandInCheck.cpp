/*
 * Turns an assignment into runs of the simulator check and reads a grade out of them. RunModel
 * runs the teacher's program once for a Compare assignment. CheckHandIn runs one pupil's file with
 * the same watched time and button presses and, when comparing, against the model's lights. It
 * then maps the report to a kind: unreadable when it did not run, safe or dangerous by its
 * conflict count, or same or differs by the first differing time. text() and bad() read that kind
 * for the list and the window.
 */
#include "tools/grading/HandInCheck.h"
#include "model/CoreText.h"
#include "tools/zekosim/Check.h"
#include "tools/zekosim/Crossing.h"
#include <QStringList>

namespace {

// Model and hand-in are both built through this one function, so they run for the same time with
// the same button presses and their outputs can be compared moment by moment.
CheckRequest RequestFor(const Assignment& assignment, const QString& path) {
    CheckRequest request;
    request.ms = assignment.ms;
    request.file = path;
    request.pressesMs = assignment.pressesMs;
    return request;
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
        // TimeColumn's padding is trimmed so that no spaces appear inside the brackets.
        return QStringLiteral("お手本と違う (%1 秒)").arg(TimeColumn(differsMs).trimmed());
    case Kind::Unreadable:
        return QStringLiteral("読めません（%1）").arg(reason);
    }
    // Reached only when kind holds a value outside the enum.
    return {};
}

bool HandInResult::bad() const {
    return kind == Kind::Dangerous || kind == Kind::Differs || kind == Kind::Unreadable;
}

std::shared_ptr<const ModelRun> RunModel(const Assignment& assignment) {
    auto model = std::make_shared<ModelRun>();
    // Crossing and None need no model: the returned run is empty with an empty problem, so
    // modelProblem() reports nothing.
    if (assignment.kind != Assignment::Kind::Compare)
        return model;
    if (assignment.model.isEmpty()) {
        model->problem = QStringLiteral("お手本のプログラムが選ばれていません");
        return model;
    }
    const CheckReport run = CheckProgram(RequestFor(assignment, assignment.model));
    // A model that failed to run still hands on whatever lights and record its report has; the
    // problem set here is what makes CheckHandIn skip the comparison.
    if (!run.ran())
        model->problem = QStringLiteral("お手本: ") + FromCore(run.reason());
    model->lights = run.lights();
    model->record = run.record;
    model->endedMs = run.endedMs;
    return model;
}

HandInResult CheckHandIn(const Assignment& assignment, const ModelRun* model, const QString& path) {
    HandInResult result;
    // An empty path means the version could not be kept as a file; with no assignment the result
    // stays None and says nothing.
    if (path.isEmpty()) {
        if (assignment.kind != Assignment::Kind::None) {
            result.kind = HandInResult::Kind::Unreadable;
            result.reason = QStringLiteral("ファイルに保存できませんでした");
        }
        return result;
    }
    const bool compares = assignment.kind == Assignment::Kind::Compare;
    // Only a model without a problem is compared with; its lights are passed in so the report can
    // fill differsMs.
    const bool modelRuns = compares && model && model->problem.isEmpty();
    auto run = std::make_shared<CheckReport>(
        CheckProgram(RequestFor(assignment, path), modelRuns ? &model->lights : nullptr));
    // The report is stored before any early return, so a run without a grade still supplies its
    // pictures.
    result.run = run;
    // Without a model that runs there is nothing to compare with: the hand-in stays unchecked
    // (the teacher is told about the model), rather than seeming unreadable itself.
    if (assignment.kind == Assignment::Kind::None || (compares && !modelRuns))
        return result;
    if (!run->ran()) {
        result.kind = HandInResult::Kind::Unreadable;
        result.reason = FromCore(run->reason());
    } else if (assignment.kind == Assignment::Kind::Crossing) {
        result.conflicts = run->conflicts;
        result.kind =
            result.conflicts > 0 ? HandInResult::Kind::Dangerous : HandInResult::Kind::Safe;
    } else {
        result.differsMs = run->differsMs;
        // A negative differsMs means no difference was found within the watched time; for example,
        // -1 gives Same and 12300 gives Differs.
        result.kind = result.differsMs < 0 ? HandInResult::Kind::Same : HandInResult::Kind::Differs;
    }
    return result;
}
