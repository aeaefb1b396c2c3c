// A pick in a choice window turns into a change of the program store: a new line, a line
// joined from the two windows, a free-time line, or a modify, delete or insert by line number.
#include "editor/Dispatcher.h"
#include "platform/ChoiceWindow.h"
#include "platform/ListBoxEx.h"
#include "platform/core/Messages.h"
#include "shell/frmMain.h"
#include <QListWidget>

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

// The selected entry of a choice list. A list that takes the focus without a selection shows
// a current entry that is not selected; that is no pick.
QString SelectedEntry(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}
} // namespace

void Dispatcher::PickChoice(int window) {
    if (window < 0 || window > 1 || !choiceWindowOpen(window))
        return;
    ProgramStore& store = main_.store;
    const QString title = choiceWindowOpen(1) ? main_.ctlWindow[1]->title() : QString();

    // A modify or delete never lengthens the program; an insert would, and a new line only
    // fits into an empty entry once there are 20.
    if (store.count() >= 20) {
        const bool refused = title == TitleInsert ||
                             (title != TitleModify && title != TitleDelete && store.isFull());
        if (refused) {
            main_.messages().beep();
            return;
        }
    }

    if (window == 1) {
        const QString picked = SelectedEntry(main_.lstOder[1]);
        // The list can take the focus without a selection (Tab); a pick then picks nothing
        // and the windows stay as they are.
        if (picked.isEmpty())
            return;
        if (title == TitleModify || title == TitleDelete || title == TitleInsert) {
            const int index = LineNumberOf(picked) - 1;
            if (index < 0 || index >= store.count())
                return;
            if (title == TitleModify) {
                store.replace(index, QString());
                main_.ChangListBox();
                main_.lstMain->selectRow(index);
            } else if (title == TitleDelete) {
                store.removeAt(index);
                main_.ChangListBox();
            } else {
                store.insert(index, QString());
                main_.ChangListBox();
                main_.lstMain->selectRow(index);
            }
        } else if (title == TitleJump) {
            // The counter or input half that window 0 holds, one blank, and the jump.
            const QString first = SelectedEntry(main_.lstOder[0]);
            if (first.isEmpty())
                return;
            PlaceLine(first + QLatin1Char(' ') + picked);
            main_.ChangListBox();
        }
        ResetPanel(true);
        return;
    }

    QString text = SelectedEntry(main_.lstOder[0]);
    if (text.isEmpty())
        return;
    if (choiceWindowOpen(1)) {
        // The line is made by the pick in window 1, which reads window 0's current entry.
        main_.lstOder[1]->setFocus();
        main_.lstOder[1]->setCurrentRow(0);
        return;
    }
    if (text == FreeTime) {
        const QString interval = freeTimeInterval();
        if (interval.isEmpty()) {
            ResetPanel(true);
            return;
        }
        text = QStringLiteral("時間  ") + interval + QStringLiteral("  秒");
    }
    PlaceLine(text);
    main_.ChangListBox();
    ResetPanel(true);
}
