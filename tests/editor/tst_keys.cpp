// The key, button and menu map of the main window, and runs started and stopped from it, on
// the simulated board in virtual time.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramView.h"
#include "platform/ChoiceWindow.h"
#include "platform/ListBoxEx.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include "tests/editor/editor_helper.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
// Row text the program list shows once a run has ended; pupilEntersAndRunsProgram compares the
// last row against it exactly, leading space included.
const QString EndRow = QStringLiteral(" -- 終了 --");
// Captions of the ten function buttons, index 0 to 9, on page 1; Captions(*w) must match this list
// in content and order.
const QStringList FirstPage = {"出力", "時間", "ｶｳﾝﾀ", "飛べ", "入力",
                               "消去", "実行", "修正", "呼出", "保存"};
// Captions of page 2, shown while Shift is held or while a window keeps the page; index 4 is a
// single space, the blank button that opens nothing in buttonsDispatchByCaption.
const QStringList SecondPage = {"マイ", "転送", "ﾈｯﾄﾜｰｸ",  "ﾏｼｰﾝ", " ",
                                "削除", "挿入", "ｸﾘｯﾌﾟBD", "ｼｭﾐﾚ", "DEL"};

// Each item as its caption and shortcut, "-" for a separator.
QStringList Items(const QMenu* menu) {
    QStringList items;
    // Caption and shortcut are joined with '|', so an item whose key is written only into its text
    // after a tab ends in '|' with an empty shortcut part, as menuCaptions expects.
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            items.append(QStringLiteral("-"));
        else
            items.append(a->text() + QLatin1Char('|') + a->shortcut().toString());
    }
    return items;
}
} // namespace

// Each test gets a fresh window over a recording message sink, a simulated board and a virtual
// clock with a scripted pump, built in init and released in cleanup, so no state passes from one
// test to the next.
class tst_keys : public QObject {
    Q_OBJECT
    std::unique_ptr<RecordingMessages> messages;
    std::unique_ptr<SimulatedBoard> board;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<ScriptedPump> pump;
    std::unique_ptr<frmMain> w;
    // Values written to the board's outputs, in order; RisesOfOutput1 counts the rises of output 1
    // in this list.
    QList<quint16> words;

    // A choice window counts as open only while it is not hidden; windows 0 and 1 are the two the
    // dispatch tests check.
    bool open(int window) const { return !ChoiceBox(*w, window)->isHidden(); }
    // Replaces the program lines directly, without keys, so each test starts from a known program.
    void setProgram(const QStringList& lines) { w->workbench().program().reset(lines); }
    // The state every finished or stopped run must leave: no run active, page 1 captions, button 6
    // back to idle yellow, the run menu item shown and the cancel item hidden, the idle list
    // highlight, all outputs zero and lamp 0 off.
    void checkIdleAfterRun() {
        QVERIFY(!w->workbench().session().RunActive);
        QCOMPARE(Captions(*w), FirstPage);
        QCOMPARE(w->workbench().panel().buttonColour(6), Colour::ButtonIdleYellow);
        QVERIFY(MenuAction(*w, QStringLiteral("mnuRunAction"))->isVisible());
        QVERIFY(!MenuAction(*w, QStringLiteral("mnuCancel"))->isVisible());
        QCOMPARE(ProgramList(*w)->highlight(), Colour::HighlightIdle);
        QCOMPARE(board->outputWord(), quint16(0));
        QCOMPARE(w->workbench().panel().lampColour(0), Colour::LampOff);
    }

private slots:
    void init() {
        messages = std::make_unique<RecordingMessages>();
        board = std::make_unique<SimulatedBoard>();
        words.clear();
        // The first argument of the output callback is ignored; only the written value is
        // recorded.
        board->onOutput = [this](quint16, quint16 value) { words.append(value); };
        clock = std::make_unique<VirtualClock>();
        pump = std::make_unique<ScriptedPump>(*clock);
        w = std::make_unique<frmMain>(messages.get(), board.get());
        // The clock and pump are handed over before the window is shown, so the actions later
        // tests schedule with pump->at are timed on this clock.
        w->workbench().setTimeSeams(clock.get(), pump.get());
        QVERIFY(ShowActive(*w));
        words.clear(); // the outputs switched off at load
    }
    void cleanup() {
        // Released in reverse order of creation: the window goes first because it was given raw
        // pointers to the messages and the board, and the pump before the clock it was built on.
        w.reset();
        pump.reset();
        clock.reset();
        board.reset();
        messages.reset();
    }

    void shiftShowsSecondPageWhileHeld() {
        QCOMPARE(Captions(*w), FirstPage);
        Press(*w, Qt::Key_Shift);
        QCOMPARE(Captions(*w), SecondPage);
        Release(*w, Qt::Key_Shift, Qt::ShiftModifier);
        QCOMPARE(Captions(*w), FirstPage);
        // Shift held down with the counter windows open: window 1 is open, so page 2 stays.
        Tap(*w, Qt::Key_F3);
        Press(*w, Qt::Key_Shift);
        Release(*w, Qt::Key_Shift, Qt::ShiftModifier);
        // Releasing Shift leaves page 2 because window 1 is still open; Escape then closes it and
        // page 1 returns.
        QCOMPARE(Captions(*w), SecondPage);
        Tap(*w, Qt::Key_Escape);
        QCOMPARE(Captions(*w), FirstPage);
    }

    // While the window's key preview is off its own key handling sees nothing.
    void keyPreviewOffIgnoresKeys() {
        // F1 opens window 0 before preview is turned off, so the ignored Escape below shows that
        // keys are unseen rather than that nothing was open.
        Tap(*w, Qt::Key_F1);
        w->workbench().panel().setKeyPreview(false);
        Press(*w, Qt::Key_Shift);
        QCOMPARE(Captions(*w), FirstPage);
        Release(*w, Qt::Key_Shift, Qt::ShiftModifier);
        Tap(*w, Qt::Key_Escape);
        QVERIFY(open(0));
        // With preview off, F7 starts no run and writes no output.
        Tap(*w, Qt::Key_F7);
        QVERIFY(!w->workbench().session().RunActive);
        QVERIFY(words.isEmpty());
        w->workbench().panel().setKeyPreview(true);
        // Once preview is back on, the same Escape closes window 0.
        Tap(*w, Qt::Key_Escape);
        QVERIFY(!open(0));
    }

    // A held F7 repeats its key-ups; only the real release counts.
    void heldF7RunsOnce() {
        // One output line, so a single real release must give exactly one rise of output 1.
        setProgram({QStringLiteral("出力  1  ON")});
        // The repeats are sent to the focus widget, so one must exist.
        QVERIFY(QApplication::focusWidget());
        for (int i = 0; i < 3; ++i) {
            // The last constructor argument flags the release as auto-repeat; none of these three
            // may start a run.
            QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_F7, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(QApplication::focusWidget(), &repeat);
        }
        QVERIFY(!w->workbench().session().RunActive);
        QVERIFY(words.isEmpty());
        // Only this release, without the repeat flag, starts the run, and it has ended by the time
        // Release returns, as the checks that follow show.
        Release(*w, Qt::Key_F7);
        QCOMPARE(RisesOfOutput1(words), 1);
        checkIdleAfterRun();
    }

    // Esc with nothing open and no run only brings back the idle panel.
    void escapeResetsPanel() {
        // Puts the panel into a non-idle state: lamp 2 lit, button 8 busy, button 0 showing a
        // page-2 caption, and StopRequested cleared so that Escape setting it can be seen.
        w->workbench().panel().paintOutputLamp(2, true);
        w->workbench().panel().setBusy(8);
        FunctionButton(*w, 0)->setText(QStringLiteral("マイ"));
        w->workbench().session().StopRequested = false;
        Tap(*w, Qt::Key_Escape);
        QCOMPARE(w->workbench().panel().lampColour(2), Colour::LampOff);
        QCOMPARE(w->workbench().panel().buttonColour(8), Colour::ButtonIdleYellow);
        QCOMPARE(Captions(*w), FirstPage);
        QVERIFY(w->workbench().session().StopRequested);
        QVERIFY(!w->workbench().session().RunActive);
        QVERIFY(words.isEmpty());
    }

    // A button dispatches by the caption it shows: page 2 while Shift is held.
    void buttonsDispatchByCaption_data() {
        // Each row gives the button, whether Shift is held, and the titles expected on windows 0
        // and 1; an empty title means that window stays closed, e.g. the counter button opens
        // both.
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("title0");
        QTest::addColumn<QString>("title1");
        QTest::newRow("output") << 0 << false << "出力"
                                << "";
        QTest::newRow("time") << 1 << false << "時間"
                              << "";
        QTest::newRow("counter") << 2 << false << "ｶｳﾝﾀ"
                                 << "飛べ";
        QTest::newRow("jump") << 3 << false << "飛べ"
                              << "";
        QTest::newRow("input") << 4 << false << "入力"
                               << "飛べ";
        QTest::newRow("modify") << 7 << false << ""
                                << "修正";
        QTest::newRow("delete") << 5 << true << ""
                                << "削除";
        QTest::newRow("insert") << 6 << true << ""
                                << "挿入";
        // Button 4 on page 2 is blank: nothing opens, and with nothing open the expected colour
        // falls back to idle cyan because 4 < 5.
        QTest::newRow("blank button does nothing") << 4 << true << ""
                                                   << "";
    }
    void buttonsDispatchByCaption() {
        QFETCH(int, button);
        QFETCH(bool, shift);
        QFETCH(QString, title0);
        QFETCH(QString, title1);
        setProgram({QStringLiteral("出力  1  ON"), QStringLiteral("飛べ  1 行へ")});
        // Focus starts on the program list, so the focus check below shows where the click moved
        // it.
        ProgramList(*w)->setFocus();
        if (shift)
            Press(*w, Qt::Key_Shift);
        QTest::mouseClick(FunctionButton(*w, button), Qt::LeftButton);
        if (shift)
            Release(*w, Qt::Key_Shift, Qt::ShiftModifier);
        QCOMPARE(ChoiceBox(*w, 0)->title(), title0);
        QCOMPARE(ChoiceBox(*w, 1)->title(), title1);
        QCOMPARE(open(0), !title0.isEmpty());
        QCOMPARE(open(1), !title1.isEmpty());
        const bool any = !title0.isEmpty() || !title1.isEmpty();
        // Buttons 0 to 4 idle in cyan and 5 to 9 in yellow; a button that opened a window shows
        // busy instead.
        QCOMPARE(w->workbench().panel().buttonColour(button),
                 any ? Colour::ButtonBusy
                     : (button < 5 ? Colour::ButtonIdleCyan : Colour::ButtonIdleYellow));
        // The button never keeps the focus: it goes to the open window's list, or stays on
        // the focus holder.
        QWidget* expected = FocusHolder(*w);
        if (open(0))
            expected = ChoiceList(*w, 0);
        else if (open(1))
            expected = ChoiceList(*w, 1);
        QCOMPARE(QApplication::focusWidget(), expected);
        QCOMPARE(messages->beeps, 0);
        QVERIFY(words.isEmpty());
    }

    // Alt pressed and released alone leaves the focus where it was, off the menu bar.
    void altLeavesFocus() {
        // F1 opens window 0, whose list then holds the focus.
        Tap(*w, Qt::Key_F1);
        Press(*w, Qt::Key_Alt);
        Release(*w, Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), ChoiceList(*w, 0));
        QVERIFY(!w->menuBar()->activeAction());
        // Down then moves that list to row 1, showing that keys still reach it after the lone Alt.
        Tap(*w, Qt::Key_Down);
        QCOMPARE(ChoiceList(*w, 0)->currentRow(), 1);
    }

    // F10 and Shift+F10 act on release: save and delete a file (here refused while a file
    // window is open), and the menu bar never takes the focus.
    void f10ActsOnRelease_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // The caption button 9 shows while the refusal message is up: page 1's for F10, page 2's
        // for Shift+F10.
        QTest::addColumn<QString>("captionMeanwhile");
        QTest::newRow("save") << Qt::KeyboardModifiers() << "保存";
        QTest::newRow("delete a file") << Qt::KeyboardModifiers(Qt::ShiftModifier) << "DEL";
    }
    void f10ActsOnRelease() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, captionMeanwhile);
        // With a file window marked open, both saving and deleting a file are refused with the
        // same message.
        w->workbench().session().FileWindowOpen = true;
        QString caption;
        // Read at the moment the message appears, that is, while the F10 release is still being
        // handled.
        messages->onShow = [&] { caption = FunctionButton(*w, 9)->text(); };
        ProgramList(*w)->setFocus();
        Press(*w, Qt::Key_F10, modifiers);
        // The press alone shows nothing; the one message comes only on release.
        QVERIFY(messages->shown.isEmpty());
        Release(*w, Qt::Key_F10, modifiers);
        QCOMPARE(messages->shown.size(), 1);
        QCOMPARE(messages->shown[0].text,
                 QStringLiteral("ファイル操作ウィンドウを閉じてください。"));
        QCOMPARE(caption, captionMeanwhile);
        // Once the message is done, page 1 and the idle colour return and the focus is back on the
        // program list.
        QCOMPARE(Captions(*w), FirstPage);
        QCOMPARE(w->workbench().panel().buttonColour(9), Colour::ButtonIdleYellow);
        QCOMPARE(QApplication::focusWidget(), ProgramList(*w));
        QVERIFY(!w->menuBar()->activeAction());
    }

    void menuCaptions() {
        QStringList bar;
        for (const QAction* a : w->menuBar()->actions())
            bar.append(a->text());
        // Each menu bar caption carries an '&' before its mnemonic letter.
        QCOMPARE(bar, QStringList({"ファイル(&F)", "編集(&E)", "実行(&R)", "停止(&C)",
                                   "オプション(&O)", "ヘルプ(&H)"}));
        QCOMPARE(Items(Menu(*w, QStringLiteral("mnuFile"))),
                 QStringList({"呼び出し...|F9", "保存...\tF10|", "-",
                              "DEL（ファイルの削除）...\tShift+F10|", "-", "ゼコ君の終了(&X)|"}));
        QCOMPARE(Items(Menu(*w, QStringLiteral("mnuEdit"))),
                 QStringList({"元に戻す|Ctrl+Z", "やり直し|Ctrl+Y", "-", "出力|F1", "時間|F2",
                              "カウンタ|F3", "飛べ|F4", "入力|F5", "マイ命令|Shift+F1", "-",
                              "修正|F8", "削除|Shift+F6", "挿入|Shift+F7", "-", "消去|F6", "-",
                              "クリップボードにコピー|Shift+F8"}));
        QCOMPARE(
            Items(Menu(*w, QStringLiteral("mnuRun"))),
            // A tool's key is the window's, so that it still answers while the item is disabled.
            QStringList({"入・出力ボード\tF7|", "-", "自動ドア|", "交差点信号機\tShift+F9|", "-",
                         "転送\tShift+F2|", "ネットワーク|Shift+F3", "ゼコマシーン君\tShift+F4|",
                         "-", "フローチャート|F11", "タイミングチャート|F12"}));
        // Index 2 is the third entry, after the separator at index 1, and is disabled.
        QVERIFY(!Menu(*w, QStringLiteral("mnuRun"))->actions()[2]->isEnabled());
        QVERIFY(MenuAction(*w, QStringLiteral("mnuRunAction"))->isVisible());
        QVERIFY(!MenuAction(*w, QStringLiteral("mnuCancel"))->isVisible());
        // The first time-operation choice is checked and the second is not.
        QVERIFY(MenuAction(*w, QStringLiteral("mnuTimeOperation%1").arg(0))->isChecked());
        QVERIFY(!MenuAction(*w, QStringLiteral("mnuTimeOperation%1").arg(1))->isChecked());
    }

    // F7, F7: the first starts the run, the second stops it; during the run every other
    // code beeps and Shift flips the page with "停止" kept on button 6.
    void f7StartsAndStops() {
        // The second line leads the run back, so it is still going when the action at 1000 stops
        // it.
        setProgram({QStringLiteral("出力  1  ON"), QStringLiteral("飛べ  1 行へ")});
        QStringList during, shifted, unshifted;
        // beeps starts at -1 so that, if the scheduled action never ran, the compare with 1 fails.
        int busy = 0, beeps = -1;
        bool cancelShown = false, runMenuShown = true;
        // Fires at virtual time 1000 during the run started below: it samples captions, colour and
        // menu items, taps F1 (which must beep once and open nothing), flips Shift both ways, and
        // taps F7 to stop.
        pump->at(1000, [&] {
            during = Captions(*w);
            busy = w->workbench().panel().buttonColour(6);
            cancelShown = MenuAction(*w, QStringLiteral("mnuCancel"))->isVisible();
            runMenuShown = MenuAction(*w, QStringLiteral("mnuRunAction"))->isVisible();
            Tap(*w, Qt::Key_F1);
            beeps = messages->beeps;
            Press(*w, Qt::Key_Shift);
            shifted = Captions(*w);
            Release(*w, Qt::Key_Shift, Qt::ShiftModifier);
            unshifted = Captions(*w);
            Tap(*w, Qt::Key_F7);
        });
        Tap(*w, Qt::Key_F7);
        // No action is left pending, so the one at 1000 fired before the run ended.
        QCOMPARE(pump->pendingActions(), 0);
        QCOMPARE(during[6], QStringLiteral("停止"));
        QCOMPARE(busy, Colour::ButtonBusy);
        QVERIFY(cancelShown);
        QVERIFY(!runMenuShown);
        QCOMPARE(beeps, 1);
        QVERIFY(!open(0));
        // Page 2 shows while Shift is held, yet once Shift is released button 6 still reads the
        // stop caption.
        QCOMPARE(shifted[0], QStringLiteral("マイ"));
        QCOMPARE(unshifted[6], QStringLiteral("停止"));
        QVERIFY(RisesOfOutput1(words) >= 1);
        checkIdleAfterRun();
    }

    // Every way to start a run meets every way to stop it; the button reads "実行" to start
    // and "停止" to stop.
    void startAndStop_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::newRow("button, button") << "button"
                                        << "button";
        QTest::newRow("menu, stop menu") << "menu"
                                         << "stop menu";
        QTest::newRow("F7, Esc") << "F7"
                                 << "Esc";
        QTest::newRow("button, F7") << "button"
                                    << "F7";
        QTest::newRow("menu, button") << "menu"
                                      << "button";
    }
    void startAndStop() {
        QFETCH(QString, start);
        QFETCH(QString, stop);
        setProgram({QStringLiteral("出力  1  ON"), QStringLiteral("飛べ  1 行へ")});
        // Turns a method name into an action: clicking button 6, triggering the first mnuRun item,
        // triggering mnuCancel, tapping F7, or tapping Escape for any other name.
        const auto act = [this](const QString& how) {
            if (how == QLatin1String("button"))
                QTest::mouseClick(FunctionButton(*w, 6), Qt::LeftButton);
            else if (how == QLatin1String("menu"))
                Menu(*w, QStringLiteral("mnuRun"))->actions()[0]->trigger();
            else if (how == QLatin1String("stop menu"))
                MenuAction(*w, QStringLiteral("mnuCancel"))->trigger();
            else
                Tap(*w, how == QLatin1String("F7") ? Qt::Key_F7 : Qt::Key_Escape);
        };
        QString caption;
        // At virtual time 700, during the run, records button 6's caption and stops the run the
        // row's way.
        pump->at(700, [&] {
            caption = FunctionButton(*w, 6)->text();
            act(stop);
        });
        act(start);
        QCOMPARE(pump->pendingActions(), 0);
        QCOMPARE(caption, QStringLiteral("停止"));
        QVERIFY(RisesOfOutput1(words) >= 1);
        // A run started by clicking leaves the focus on the focus holder rather than on the
        // button.
        if (start == QLatin1String("button"))
            QCOMPARE(QApplication::focusWidget(), FocusHolder(*w));
        checkIdleAfterRun();
    }

    // The release of F7 that ends Shift+F7 (insert) leaves RunActive alone: the next F7
    // starts the run.
    void insertThenRun() {
        setProgram({QStringLiteral("出力  1  ON")});
        Press(*w, Qt::Key_Shift);
        // Shift+F7 is insert; its key-up must not count as a plain F7 release.
        Tap(*w, Qt::Key_F7, Qt::ShiftModifier);
        Release(*w, Qt::Key_Shift, Qt::ShiftModifier);
        QVERIFY(!w->workbench().session().RunActive);
        QCOMPARE(ChoiceBox(*w, 1)->title(), QStringLiteral("挿入"));
        // Return confirms the insert, which puts an empty line before the existing one.
        Tap(*w, Qt::Key_Return);
        QCOMPARE(w->workbench().store().entries(),
                 QStringList({QString(), QStringLiteral("出力  1  ON")}));
        Tap(*w, Qt::Key_F7);
        QVERIFY(words.size() >= 2);         // cleared before the run, and switched off after it
        QCOMPARE(RisesOfOutput1(words), 0); // the run ends at the empty first line
        QVERIFY(w->workbench().store().at(0).isEmpty());
        checkIdleAfterRun();
    }

    // A start asked for while a stopped run still winds down starts no second run inside it.
    void noRunInsideStoppingRun() {
        // The second line keeps the run busy at virtual time 500, when the two taps arrive: the
        // first stops the run, and the second comes while it winds down, so it beeps once and
        // starts nothing.
        setProgram({QStringLiteral("出力  1  ON"), QStringLiteral("時間  1  秒")});
        pump->at(500, [&] {
            Tap(*w, Qt::Key_F7);
            Tap(*w, Qt::Key_F7);
        });
        Tap(*w, Qt::Key_F7);
        QCOMPARE(RisesOfOutput1(words), 1);
        QCOMPARE(messages->beeps, 1);
        checkIdleAfterRun();
    }

    // With the keyboard alone, from the window's start: erase, four lines, F7; lamp 1 lights
    // three times, then the end row shows.
    void pupilEntersAndRunsProgram() {
        // lampLit counts off-to-on changes of lamp 0 seen on pump passes; risesAtEndRow takes the
        // rise count at the first pass showing the end row and stays -1 until then.
        int lampLit = 0;
        bool lampOn = false;
        int risesAtEndRow = -1;
        pump->onPass = [&] {
            const bool on = w->workbench().panel().lampColour(0) == Colour::LampOn;
            lampLit += on && !lampOn;
            lampOn = on;
            const int last = ProgramList(*w)->rowCount() - 1;
            if (last >= 0 && ProgramList(*w)->rowText(last) == EndRow && risesAtEndRow < 0)
                risesAtEndRow = RisesOfOutput1(words);
        };
        // F6 erases the whole program, leaving the store empty.
        Tap(*w, Qt::Key_F6);
        QVERIFY(w->workbench().store().isEmpty());
        // Keyboard only: each F-key opens its choice window, Down moves through the choices and
        // Return enters the line, giving the four lines compared below.
        Tap(*w, Qt::Key_F1);
        Tap(*w, Qt::Key_Return);
        Tap(*w, Qt::Key_F2);
        Tap(*w, Qt::Key_Down);
        Tap(*w, Qt::Key_Return);
        Tap(*w, Qt::Key_F1);
        Tap(*w, Qt::Key_Down, {}, 8);
        Tap(*w, Qt::Key_Return);
        Tap(*w, Qt::Key_F3);
        Tap(*w, Qt::Key_Down);
        Tap(*w, Qt::Key_Return);
        Tap(*w, Qt::Key_Return);
        QCOMPARE(
            w->workbench().store().entries(),
            QStringList({"出力  1  ON", "時間  1  秒", "出力  1  OFF", "ｶｳﾝﾀ 2 回 飛べ  1 行へ"}));
        // The label shows the number of program lines.
        QCOMPARE(Label(*w, QStringLiteral("lblList"))->text(), QStringLiteral("4"));

        Tap(*w, Qt::Key_F7);
        // Three rises in all, every one of them already counted when the end row first showed, and
        // the lamp seen lighting three times.
        QCOMPARE(RisesOfOutput1(words), 3);
        QCOMPARE(risesAtEndRow, 3);
        QCOMPARE(lampLit, 3);
        // The three passes through the timed line move virtual time forward by at least 3000.
        QVERIFY(clock->now() >= 3000);
        QCOMPARE(messages->beeps, 0);
        checkIdleAfterRun();
    }
};

// QTEST_MAIN makes the application and runs each private slot as a test, calling init before and
// cleanup after it, with each _data slot supplying the rows of its test.
QTEST_MAIN(tst_keys)
#include "tst_keys.moc"
