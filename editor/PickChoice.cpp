// A pick in a choice window turns into a change of the program store: a new line, a line
// joined from the two windows, a free-time line, or a modify, delete or insert by line number.
#include "editor/Dispatcher.h"
#include "editor/EditorHost.h"
#include "model/LineGrammar.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"
#include "platform/core/Messages.h"

namespace {
const QString TitleModify = QStringLiteral("修正");
const QString TitleDelete = QStringLiteral("削除");
const QString TitleInsert = QStringLiteral("挿入");
const QString TitleJump = QStringLiteral("飛べ");
const QString FreeTime = QStringLiteral("時間  自由");

// The line number in the first three characters of a line-number entry (" 1  行目を修正する").
int LineNumberOf(const QString& entry) {
    return entry.left(3).trimmed().toInt();
}
} // namespace

void Dispatcher::PickChoice(int window) {
    if (window < 0 || window > 1 || !panel_.choiceOpen(window))
        return;
    panel_.clearReason();
    const QString title = panel_.choiceOpen(1) ? panel_.choiceTitle(1) : QString();

    // A modify or delete never lengthens the program; an insert would, and a new line only
    // fits into an empty entry once there are 20.
    const ProgramStore& store = program_.store();
    if (store.count() >= 20) {
        const bool refused = title == TitleInsert ||
                             (title != TitleModify && title != TitleDelete && store.isFull());
        if (refused) {
            refuseFull();
            return;
        }
    }

    if (window == 1) {
        const QString picked = panel_.selectedEntry(1);
        // The list can take the focus without a selection (Tab); a pick then picks nothing
        // and the windows stay as they are.
        if (picked.isEmpty())
            return;
        if (title == TitleModify || title == TitleDelete || title == TitleInsert) {
            const int index = LineNumberOf(picked) - 1;
            if (index < 0 || index >= store.count())
                return;
            if (title == TitleModify) {
                program_.edit([index](ProgramStore& s) { s.replace(index, QString()); });
                view_.selectRow(index);
            } else if (title == TitleDelete) {
                program_.edit([index](ProgramStore& s) { s.removeAt(index); });
            } else {
                program_.edit([index](ProgramStore& s) { s.insert(index, QString()); });
                view_.selectRow(index);
            }
        } else if (title == TitleJump) {
            // The counter or input half that window 0 holds, one blank, and the jump.
            const QString first = panel_.selectedEntry(0);
            if (first.isEmpty())
                return;
            PlaceLine(first + QLatin1Char(' ') + picked);
        }
        ResetPanel(true);
        return;
    }

    QString text = panel_.selectedEntry(0);
    if (text.isEmpty())
        return;
    if (panel_.choiceOpen(1)) {
        // The line is made by the pick in window 1, which reads window 0's current entry.
        panel_.focusChoice(1);
        return;
    }
    if (text == FreeTime) {
        const QString interval = host_.askFreeTimeInterval();
        if (interval.isEmpty()) {
            ResetPanel(true);
            return;
        }
        text = TimeLine(interval);
    }
    PlaceLine(text);
    ResetPanel(true);
}
