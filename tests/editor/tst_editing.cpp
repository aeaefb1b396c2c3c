// The dispatcher's frame and the picks in the choice windows, driven by real keys and clicks
// on the main window.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "model/ProgramView.h"
#include "platform/ChoiceWindow.h"
#include "platform/ListBoxEx.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include "tests/editor/editor_helper.h"
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// These lines match the program list's text exactly, spacing included. Out1On is the entry current
// when the output window opens, Out2On is the one below it, and Jump1 is the first entry of the
// jump list.
const QString Out1On = QStringLiteral("出力  1  ON");
const QString Out2On = QStringLiteral("出力  2  ON");
const QString Jump1 = QStringLiteral("飛べ  1 行へ");

// The default line uses output 3, so filler lines stay distinct from Out1On and Out2On in the
// comparisons.
QStringList Lines(int n, const QString& text = QStringLiteral("出力  3  ON")) {
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines.append(text);
    return lines;
}

// Returns an empty string when the list has no current item.
QString Current(const QListWidget* list) {
    return list->currentItem() ? list->currentItem()->text() : QString();
}
} // namespace

class tst_editing : public MainWindowTest {
    Q_OBJECT

    bool open(int window) const { return !ChoiceBox(*w, window)->isHidden(); }

private slots:

    // A new command always closes the windows of the one before.
    void jumpClosesCounterWindows() {
        // F3 opens both windows, with the jump list titled 飛べ in window 1, and marks function
        // button 2 busy.
        Tap(*w, Qt::Key_F3);
        QVERIFY(open(0) && open(1));
        QCOMPARE(ChoiceBox(*w, 1)->title(), QStringLiteral("飛べ"));
        QCOMPARE(w->workbench().panel().buttonColour(2), Colour::ButtonBusy);

        // F4 replaces them with its own single window 0, a 20-entry jump list. Button 2 returns to
        // idle and button 3 becomes busy while the focus moves into the list.
        Tap(*w, Qt::Key_F4);
        QVERIFY(open(0));
        QVERIFY(!open(1));
        QCOMPARE(ChoiceBox(*w, 0)->title(), QStringLiteral("飛べ"));
        QCOMPARE(ChoiceBox(*w, 1)->title(), QString());
        QCOMPARE(ChoiceList(*w, 0)->count(), 20);
        QCOMPARE(Current(ChoiceList(*w, 0)), Jump1);
        QCOMPARE(w->workbench().panel().buttonColour(2), Colour::ButtonIdleCyan);
        QCOMPARE(w->workbench().panel().buttonColour(3), Colour::ButtonBusy);
        QCOMPARE(QApplication::focusWidget(), ChoiceList(*w, 0));
    }

    // The insert window keeps button 6 busy: every other code only beeps.
    void outputRefusedWhileInsertWindowOpen() {
        // Shift+F7 opens the insert window, one entry per program line, and button 6 shows 挿入.
        setProgram({Out1On, Out2On});
        Tap(*w, Qt::Key_F7, Qt::ShiftModifier);
        QVERIFY(open(1));
        QCOMPARE(ChoiceBox(*w, 1)->title(), QStringLiteral("挿入"));
        QCOMPARE(ChoiceList(*w, 1)->count(), 2);
        QCOMPARE(FunctionButton(*w, 6)->text(), QStringLiteral("挿入"));
        QVERIFY(!w->workbench().session().RunActive);

        // F1 is refused with a single beep. The insert window stays, the output window does not
        // open, and the store is unchanged.
        Tap(*w, Qt::Key_F1);
        QCOMPARE(messages.beeps, 1);
        QVERIFY(open(1));
        QVERIFY(!open(0));
        QCOMPARE(ChoiceBox(*w, 1)->title(), QStringLiteral("挿入"));
        QCOMPARE(w->workbench().panel().buttonColour(0), Colour::ButtonIdleCyan);
        QCOMPARE(w->workbench().store().entries(), QStringList({Out1On, Out2On}));
    }

    // No answer is queued, and the test expects the erase to go ahead. The question is recorded,
    // the store is emptied, the list keeps one empty row selected, and the count and file name are
    // cleared.
    void eraseConfirmedOnLoadedProgram() {
        setProgram({Out1On, Jump1});
        w->workbench().session().CurrentFileName = QStringLiteral("REI1.zkw");
        w->workbench().panel().setFileNameLabel(w->workbench().session().CurrentFileName);
        Tap(*w, Qt::Key_F6);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].icon, Messages::Icon::Question);
        QVERIFY(messages.shown[0].question);
        QCOMPARE(messages.shown[0].text, QStringLiteral("プログラムを消去しますか？"));
        QVERIFY(w->workbench().store().isEmpty());
        QCOMPARE(ProgramList(*w)->rowCount(), 1);
        QCOMPARE(ProgramList(*w)->rowText(0), QString());
        QCOMPARE(ProgramList(*w)->currentIndex(), 0);
        QCOMPARE(Label(*w, QStringLiteral("lblList"))->text(), QStringLiteral("0"));
        QCOMPARE(Label(*w, QStringLiteral("lblFileName"))->text(), QString());
        QCOMPARE(w->workbench().session().CurrentFileName, QString());
        QCOMPARE(w->workbench().panel().buttonColour(5), Colour::ButtonIdleYellow);
    }

    void eraseCancelledKeepsProgram() {
        setProgram({Out1On, Jump1});
        w->workbench().session().CurrentFileName = QStringLiteral("REI1.zkw");
        // The queued Cancel answers the erase question, so the lines and the file name must
        // survive.
        messages.answers = {Messages::Answer::Cancel};
        Tap(*w, Qt::Key_F6);
        QCOMPARE(w->workbench().store().entries(), QStringList({Out1On, Jump1}));
        QCOMPARE(w->workbench().session().CurrentFileName, QStringLiteral("REI1.zkw"));
        QCOMPARE(w->workbench().panel().buttonColour(5), Colour::ButtonIdleYellow);
    }

    // Shift+F8 copies every entry followed by CRLF, the last one included, and an empty entry
    // becomes an empty line. An empty store replaces "left over" with an empty text.
    void clipboard_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty store") << QStringList() << QString();
        QTest::newRow("lines and a placeholder")
            << QStringList({Out1On, QString(), QStringLiteral("入力 OFF 飛べ  1 行へ")})
            << QStringLiteral("出力  1  ON\r\n\r\n入力 OFF 飛べ  1 行へ\r\n");
    }
    void clipboard() {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
        setProgram(lines);
        Tap(*w, Qt::Key_F8, Qt::ShiftModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // After the copy, the captions are back on page 1 (出力) and button 7 is idle again.
        QCOMPARE(Captions(*w)[0], QStringLiteral("出力"));
        QCOMPARE(w->workbench().panel().buttonColour(7), Colour::ButtonIdleYellow);
    }

    // Modify, delete and insert on an empty program: a beep and no window.
    void lineNumberWindowsNeedLines_data() {
        // Modify is unshifted F8, while delete and insert need Shift. Each must beep once on an
        // empty program and open no window.
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("modify") << Qt::Key_F8 << Qt::KeyboardModifiers();
        QTest::newRow("delete") << Qt::Key_F6 << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("insert") << Qt::Key_F7 << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
    void lineNumberWindowsNeedLines() {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        setProgram({});
        Tap(*w, key, modifiers);
        QCOMPARE(messages.beeps, 1);
        QVERIFY(!open(0) && !open(1));
        QCOMPARE(Captions(*w)[0], QStringLiteral("出力"));
        QCOMPARE(w->workbench().panel().buttonColour(6), Colour::ButtonIdleYellow);
    }

    // A file may bring more than 20 lines; the line-number windows list lines 1 to 20.
    void lineNumberWindowOfLongProgram() {
        setProgram(Lines(23));
        Tap(*w, Qt::Key_F6, Qt::ShiftModifier);
        QVERIFY(open(1));
        QCOMPARE(ChoiceList(*w, 1)->count(), 20);
        QCOMPARE(ChoiceList(*w, 1)->item(19)->text(), QStringLiteral(" 20 行目を削除する"));
        Tap(*w, Qt::Key_Up); // wraps to line 20
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().count(), 22);
        QVERIFY(!open(1));
    }

    // Pages: delete and insert keep page 2 while their window is open.
    void deleteAndInsertKeepSecondPage_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("delete") << Qt::Key_F6 << QStringLiteral("削除");
        QTest::newRow("insert") << Qt::Key_F7 << QStringLiteral("挿入");
    }
    void deleteAndInsertKeepSecondPage() {
        QFETCH(Qt::Key, key);
        QFETCH(QString, title);
        setProgram({Out1On, Out2On, Jump1});
        // Holding Shift alone switches the captions to page 2. The test then checks that page 2
        // stays after Shift is released, as long as the window is open, and that Escape returns to
        // page 1.
        Press(*w, Qt::Key_Shift);
        QCOMPARE(Captions(*w)[0], QStringLiteral("マイ"));
        Tap(*w, key, Qt::ShiftModifier);
        Release(*w, Qt::Key_Shift, Qt::ShiftModifier);
        QCOMPARE(ChoiceBox(*w, 1)->title(), title);
        QCOMPARE(Captions(*w)[0], QStringLiteral("マイ"));
        QCOMPARE(QApplication::focusWidget(), ChoiceList(*w, 1));

        Tap(*w, Qt::Key_Escape);
        QVERIFY(!open(1));
        QCOMPARE(Captions(*w)[0], QStringLiteral("出力"));
        QCOMPARE(w->workbench().panel().buttonColour(6), Colour::ButtonIdleYellow);
    }

    // The first empty entry is selected before the window opens and takes the picked line.
    void outputFillsFirstEmptyEntry() {
        // F1 first selects index 1, the first empty entry. Down then Return picks Out2On into that
        // entry, and lblList shows 3 entries.
        setProgram({Out1On, QString(), Jump1});
        Tap(*w, Qt::Key_F1);
        QCOMPARE(ProgramList(*w)->currentIndex(), 1);
        Tap(*w, Qt::Key_Down);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().entries(), QStringList({Out1On, Out2On, Jump1}));
        QVERIFY(!open(0));
        QCOMPARE(w->workbench().panel().buttonColour(0), Colour::ButtonIdleCyan);
        QCOMPARE(Label(*w, QStringLiteral("lblList"))->text(), QStringLiteral("3"));
    }

    void fullProgramLimits() {
        QStringList full = Lines(20);
        full[4] = Jump1;
        setProgram(full);

        // An output pick on a full program is refused and the window stays.
        Tap(*w, Qt::Key_F1);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(messages.beeps, 1);
        QVERIFY(open(0));
        QCOMPARE(w->workbench().store().entries(), full);

        // Modify line 5: it becomes the empty entry that the next line fills.
        Tap(*w, Qt::Key_F8);
        QVERIFY(!open(0));
        QCOMPARE(ChoiceList(*w, 1)->count(), 20);
        Tap(*w, Qt::Key_Down, {}, 4);
        QCOMPARE(Current(ChoiceList(*w, 1)), QStringLiteral(" 5  行目を修正する"));
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().at(4), QString());
        QCOMPARE(ProgramList(*w)->currentIndex(), 4);
        QVERIFY(!open(1));

        // Insert on 20 entries with one empty is refused; the count stays 20.
        Tap(*w, Qt::Key_F7, Qt::ShiftModifier);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(messages.beeps, 2);
        QCOMPARE(w->workbench().store().count(), 20);
        QVERIFY(open(1));
        Tap(*w, Qt::Key_Escape);

        // An output pick fills the emptied line.
        Tap(*w, Qt::Key_F1);
        // An output pick into the empty entry adds no line, so the count stays 20 and there is no
        // further beep.
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().count(), 20);
        QCOMPARE(w->workbench().store().at(4), Out1On);
        QCOMPARE(messages.beeps, 2);
    }

    void insertBeforeFirstLine() {
        setProgram({Out1On, Jump1});
        Tap(*w, Qt::Key_F7, Qt::ShiftModifier);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().entries(), QStringList({QString(), Out1On, Jump1}));
        QCOMPARE(ProgramList(*w)->currentIndex(), 0);
        QCOMPARE(Captions(*w)[6], QStringLiteral("実行"));
        QCOMPARE(w->workbench().panel().buttonColour(6), Colour::ButtonIdleYellow);

        // The next output pick fills that new entry at index 0.
        Tap(*w, Qt::Key_F1);
        Tap(*w, Qt::Key_Down);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().entries(), QStringList({Out2On, Out1On, Jump1}));
    }

    // An earlier empty entry takes the next line, not the line just emptied.
    void modifyWithEarlierEmptyEntry() {
        // Index 2 starts empty. Modify with five Downs empties index 5, but the next output pick
        // must fill index 2, and index 5 stays empty.
        QStringList lines = Lines(7);
        lines[2] = QString();
        setProgram(lines);
        Tap(*w, Qt::Key_F8);
        Tap(*w, Qt::Key_Down, {}, 5);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().at(5), QString());
        Tap(*w, Qt::Key_F1);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().at(2), Out1On);
        QCOMPARE(w->workbench().store().at(5), QString());
    }

    void deleteLeavesJumpNumbers() {
        const QStringList lines = {Out1On, Out2On, QStringLiteral("出力  2  OFF"), Jump1,
                                   QStringLiteral("入力 OFF 飛べ  4 行へ")};
        setProgram(lines);
        Tap(*w, Qt::Key_F6, Qt::ShiftModifier);
        Tap(*w, Qt::Key_Down);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().entries(),
                 QStringList({Out1On, QStringLiteral("出力  2  OFF"), Jump1,
                              QStringLiteral("入力 OFF 飛べ  4 行へ")}));
        QCOMPARE(Label(*w, QStringLiteral("lblList"))->text(), QStringLiteral("4"));
        QVERIFY(!open(1));
        QCOMPARE(Captions(*w)[0], QStringLiteral("出力"));
    }

    // A double-click in window 1 before any pick in window 0 joins with window 0's first entry.
    void counterJoinsUntouchedFirstWindow() {
        // F3 opens both windows. A plain click on jump entry 2 must store nothing, and the
        // double-click must join window 0's first entry with "飛べ  2 行へ" and close both windows.
        setProgram({Out1On});
        Tap(*w, Qt::Key_F3);
        QListWidget* jumps = ChoiceList(*w, 1);
        const QRect rect = jumps->visualItemRect(jumps->item(1));
        // A click first: QTest takes the very first double-click of a run for a single one.
        QTest::mouseClick(jumps->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(w->workbench().store().count(), 1);
        QTest::mouseDClick(jumps->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(w->workbench().store().entries(),
                 QStringList({Out1On, QStringLiteral("ｶｳﾝﾀ 1 回 飛べ  2 行へ")}));
        QVERIFY(!open(0) && !open(1));
        QCOMPARE(w->workbench().panel().buttonColour(2), Colour::ButtonIdleCyan);
    }

    // Enter in window 0 of the input command moves on to the jump window.
    void inputLineFromBothWindows() {
        setProgram({Out1On});
        Tap(*w, Qt::Key_F5);
        Tap(*w, Qt::Key_Down);
        Tap(*w, Qt::Key_Return);
        QVERIFY(open(0) && open(1));
        QCOMPARE(QApplication::focusWidget(), ChoiceList(*w, 1));
        QCOMPARE(Current(ChoiceList(*w, 1)), Jump1);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().entries(),
                 QStringList({Out1On, QStringLiteral("入力 OFF 飛べ  1 行へ")}));
    }

    // Window 1 reached without a selection (Tab): a pick there picks nothing.
    void pickWithoutSelectionDoesNothing() {
        setProgram({Out1On});
        Tap(*w, Qt::Key_F3);
        // Row -1 clears the selection, so Return in the focused window 1 stores nothing and both
        // windows stay open.
        ChoiceList(*w, 1)->setCurrentRow(-1);
        ChoiceList(*w, 1)->setFocus();
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().entries(), QStringList({Out1On}));
        QVERIFY(open(0) && open(1));
    }

    void outputListWrapsRound_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // The output list has entries 0 to 15. Down and Right wrap from 15 to 0, Up and Left wrap
        // from 0 to 15, and in the middle they move one row.
        QTest::newRow("down from last") << Qt::Key_Down << 15 << 0;
        QTest::newRow("right from last") << Qt::Key_Right << 15 << 0;
        QTest::newRow("up from first") << Qt::Key_Up << 0 << 15;
        QTest::newRow("left from first") << Qt::Key_Left << 0 << 15;
        QTest::newRow("down in the middle") << Qt::Key_Down << 3 << 4;
        QTest::newRow("left in the middle") << Qt::Key_Left << 3 << 2;
    }
    void outputListWrapsRound() {
        QFETCH(Qt::Key, key);
        QFETCH(int, from);
        QFETCH(int, to);
        Tap(*w, Qt::Key_F1);
        ChoiceList(*w, 0)->setCurrentRow(from);
        Tap(*w, key);
        QCOMPARE(ChoiceList(*w, 0)->currentRow(), to);
        QVERIFY(open(0));
    }

    // The focus holder hands the focus on to window 0, else to window 1.
    void focusFindsOpenWindow() {
        setProgram({Out1On});
        // F8 opens the modify window. Clicking function button 3 closes it and opens window 0
        // alone, and the focus must land there even though the program list held it.
        Tap(*w, Qt::Key_F8);
        ProgramList(*w)->setFocus();
        QTest::mouseClick(FunctionButton(*w, 3), Qt::LeftButton); // closes, opens window 0 only
        QCOMPARE(QApplication::focusWidget(), ChoiceList(*w, 0));

        Tap(*w, Qt::Key_F8);
        ProgramList(*w)->setFocus();
        // With only window 1 open, giving focus to the focus holder passes it on to list 1. Once
        // Escape closes everything, the holder keeps the focus.
        FocusHolder(*w)->setFocus();
        QCOMPARE(QApplication::focusWidget(), ChoiceList(*w, 1));

        Tap(*w, Qt::Key_Escape);
        FocusHolder(*w)->setFocus();
        QCOMPARE(QApplication::focusWidget(), FocusHolder(*w));
    }

    // The free-time dialog: straight from F2 with the option "自由時間", or from the last
    // entry of the wait window with "通常". The keys are typed into the dialog as it opens.
    void freeTime_data() {
        QTest::addColumn<bool>("freeOption");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("option, 2.5")
            << true << "2.5" << true << QStringList({Out1On, "時間  2.5  秒"});
        QTest::newRow("option, cancelled") << true << "3" << false << QStringList({Out1On});
        QTest::newRow("wait window, 7")
            << false << "7" << true << QStringList({Out1On, "時間  7.0  秒"});
        QTest::newRow("wait window, cancelled") << false << "4" << false << QStringList({Out1On});
    }
    void freeTime() {
        QFETCH(bool, freeOption);
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(QStringList, lines);
        setProgram({Out1On});
        // The two menu actions act as a pair: triggering one checks it and unchecks the other.
        MenuAction(*w, QStringLiteral("mnuTimeOperation%1").arg(freeOption ? 1 : 0))->trigger();
        QCOMPARE(MenuAction(*w, QStringLiteral("mnuTimeOperation%1").arg(0))->isChecked(),
                 !freeOption);
        QCOMPARE(MenuAction(*w, QStringLiteral("mnuTimeOperation%1").arg(1))->isChecked(),
                 freeOption);

        QString title;
        bool windowOpenMeanwhile = true;
        // title and windowOpenMeanwhile are set from inside the dialog's loop. Window 0 being open
        // at that moment tells the wait-window path apart from the direct F2 path.
        const auto answer = [&](QWidget* dialog) {
            title = dialog->windowTitle();
            windowOpenMeanwhile = open(0);
            QTest::keyClicks(dialog, typed);
            QTest::keyClick(dialog, confirm ? Qt::Key_Return : Qt::Key_Escape);
        };
        // With the option set, F2 opens the dialog straight away, so the watcher must be armed
        // before the key.
        if (freeOption)
            AnswerNextDialog(answer);
        Tap(*w, Qt::Key_F2);
        if (!freeOption) {
            QVERIFY(open(0));
            // Up from the first wait entry wraps to the last entry, "時間  自由". The watcher is armed
            // just before Return opens the dialog.
            Tap(*w, Qt::Key_Up);
            QCOMPARE(Current(ChoiceList(*w, 0)), QStringLiteral("時間  自由"));
            AnswerNextDialog(answer);
            Tap(*w, Qt::Key_Return);
        }
        QCOMPARE(title, QStringLiteral("時間自由"));
        QCOMPARE(windowOpenMeanwhile, !freeOption);
        // A confirmed 2.5 stores "時間  2.5  秒" and a 7 stores "時間  7.0  秒", while a cancel adds
        // nothing. Either way, both windows end closed.
        QCOMPARE(w->workbench().store().entries(), lines);
        QVERIFY(!open(0) && !open(1));
        QCOMPARE(w->workbench().panel().buttonColour(1), Colour::ButtonIdleCyan);
        QCOMPARE(Captions(*w)[1], QStringLiteral("時間"));
    }

    // Code 1 with the option "自由時間" on a full program beeps and opens nothing.
    void freeTimeOnFullProgram() {
        setProgram(Lines(20));
        MenuAction(*w, QStringLiteral("mnuTimeOperation%1").arg(1))->trigger();
        bool dialogShown = false;
        // The watcher catches any dialog that might open. Deleting it after the key stops the
        // polling; if it had already deleted itself, the QPointer is null and the delete does
        // nothing.
        QPointer<QTimer> watch = AnswerNextDialog([&](QWidget* dialog) {
            dialogShown = true;
            dialog->close();
        });
        Tap(*w, Qt::Key_F2);
        delete watch.data();
        QVERIFY(!dialogShown);
        QCOMPARE(messages.beeps, 1);
        QCOMPARE(w->workbench().store().count(), 20);
        QCOMPARE(w->workbench().panel().buttonColour(1), Colour::ButtonIdleCyan);
    }

    // A my-command line needs room: on a full program the file window never opens.
    void myCommandOnFullProgram() {
        setProgram(Lines(20));
        bool dialogShown = false;
        QPointer<QTimer> watch = AnswerNextDialog([&](QWidget* dialog) {
            dialogShown = true;
            dialog->close();
        });
        // Shift+F1 is the my-command key on button 0. On 20 lines it beeps, opens no file window,
        // and the captions return to page 1.
        Tap(*w, Qt::Key_F1, Qt::ShiftModifier);
        delete watch.data();
        QVERIFY(!dialogShown);
        QCOMPARE(messages.beeps, 1);
        QCOMPARE(w->workbench().store().count(), 20);
        QCOMPARE(w->workbench().panel().buttonColour(0), Colour::ButtonIdleCyan);
        QCOMPARE(Captions(*w)[0], QStringLiteral("出力"));
    }

    // The close mark of a choice window resets the panel.
    void notificationResetsPanel() {
        Tap(*w, Qt::Key_F3);
        // Emitting notification directly stands in for a click on the close mark. Both windows
        // close, window 0's title clears, button 2 goes idle, and StopRequested is set.
        emit ChoiceBox(*w, 0)->notification(0);
        QVERIFY(!open(0) && !open(1));
        QCOMPARE(ChoiceBox(*w, 0)->title(), QString());
        QCOMPARE(w->workbench().panel().buttonColour(2), Colour::ButtonIdleCyan);
        QVERIFY(w->workbench().session().StopRequested);
    }
};

// The moc include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(tst_editing)
#include "tst_editing.moc"
