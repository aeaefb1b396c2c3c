// The editor's rules on the panel model, with no window: caption pages, busy buttons, what is
// refused while a program runs or a file window is open, and what the picks make of the
// program. The dispatcher, the interpreter, the file operations and the network link are the
// real ones; only the few things a window does are plain here.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "interpreter/Interpreter.h"
#include "interpreter/Session.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "model/StringTable.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include <QtTest>

namespace {

using Picks = QList<QPair<int, int>>; // (window, row); window -1 is the next F1

// The workbench on a plain view and the simulated board in virtual time; the window's
// questions have set answers.
struct Panel : WorkbenchHost {
    // In virtual time, or with the window's own clock and timer driving a run.
    explicit Panel(bool virtualTime = true) {
        if (virtualTime)
            bench.setTimeSeams(&clock, &pump);
        bench.program().reset({QStringLiteral("出力  1  ON"), QStringLiteral("出力  1  OFF")});
        panelModel.SetFunctionCaptions(PanelModel::FirstPage);
        panelModel.ResetPanel(false);
    }

    QString askFreeTimeInterval() override { return freeTime; }
    void copyToClipboard(const QString& text) override { clipboard = text; }
    FileChoice askFileName(FileQuestion, const QString& folder, const QString&) override {
        return {folder, QString()};
    }
    void closeFileQuestion() override {}
    bool runToolAndWait(const QString&, const QStringList&, const QStringList&) override {
        return false;
    }
    ReceivedAnswer askReceivedProgram(const QString&) override { return ReceivedAnswer::Show; }
    int askWaitingProgram(const QStringList&) override { return -1; }
    void setCaption(const QString&) override {}
    void notice(const QString&) override {}

    QStringList captions() const {
        QStringList c;
        for (int i = 0; i < PanelModel::Buttons; ++i)
            c << panelModel.caption(i);
        return c;
    }
    QList<int> busyButtons() const {
        QList<int> busy;
        for (int i = 0; i < PanelModel::Buttons; ++i)
            if (panelModel.buttonColour(i) == Colour::ButtonBusy)
                busy << i;
        return busy;
    }
    // Picks entry row of window w as the pupil's selection, then the pick itself.
    void pick(int w, int row) {
        panelModel.setSelectedRow(w, row);
        editor.PickChoice(w);
    }

    MemoryView view;
    VirtualClock clock{1000};
    ScriptedPump pump{clock};
    SimulatedBoard board;
    RecordingMessages recorded;
    Workbench bench{view, recorded, board, *this};
    Session& sessionState = bench.session();
    ProgramStore& programStore = bench.store();
    PanelModel& panelModel = bench.panel();
    Dispatcher& editor = bench.editor();
    QString freeTime;
    QString clipboard;
};

QStringList Page(int base) {
    QStringList c;
    for (int i = 0; i < 10; ++i)
        c << LoadResString(base + i);
    return c;
}

} // namespace

class tst_panel : public QObject {
    Q_OBJECT
private slots:
    // A strip line about the network goes when the network's state changes; other lines stay
    // until the next action.
    void networkReasonGoesWithTheState() {
        Panel p;
        using State = PanelModel::NetworkState;
        p.panelModel.setNetworkState(State::Closed);
        p.panelModel.showNetworkReason(QStringLiteral("先生がネットワークを閉じています。"));
        p.panelModel.setNetworkState(State::Closed); // no change
        QCOMPARE(p.panelModel.reason(), QStringLiteral("先生がネットワークを閉じています。"));
        p.panelModel.setNetworkState(State::Open);
        QCOMPARE(p.panelModel.reason(), QString());
        p.panelModel.showReason(QStringLiteral("1 行目は命令として読めません。"));
        p.panelModel.setNetworkState(State::NotConnected);
        QCOMPARE(p.panelModel.reason(), QStringLiteral("1 行目は命令として読めません。"));
    }
    // The label says how many hand-ins still wait for the teacher once there are more than
    // one, as an outbox drains after a reconnection.
    void waitingHandInsAreCounted() {
        Panel p;
        p.panelModel.setNetworkState(PanelModel::NetworkState::Open);
        QCOMPARE(p.panelModel.networkLabel(), QStringLiteral("ネット: 送信できます"));
        p.panelModel.setUndelivered(1);
        QCOMPARE(p.panelModel.networkLabel(),
                 QStringLiteral("ネット: 送信できます（先生にまだ届いていません）"));
        p.panelModel.setUndelivered(12);
        QCOMPARE(p.panelModel.networkLabel(),
                 QStringLiteral("ネット: 送信できます（先生にまだ届いていません・あと 12 件）"));
    }
    // Which page shows and which button is busy once a command has opened its windows.
    void commands_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("busy");
        QTest::addColumn<QList<bool>>("windows");
        QTest::addColumn<QString>("title1");
        QTest::newRow("F1 出力") << 0 << 101 << QList<int>{0} << QList<bool>{true, false}
                                 << QString();
        QTest::newRow("F3 カウンタ: two windows")
            << 2 << 101 << QList<int>{2} << QList<bool>{true, true} << QStringLiteral("飛べ");
        QTest::newRow("F5 入力: two windows")
            << 4 << 101 << QList<int>{4} << QList<bool>{true, true} << QStringLiteral("飛べ");
        QTest::newRow("F8 修正") << 7 << 101 << QList<int>{7} << QList<bool>{false, true}
                                 << QStringLiteral("修正");
        QTest::newRow("Shift+F6 削除 keeps page 2")
            << 15 << 201 << QList<int>{5} << QList<bool>{false, true} << QStringLiteral("削除");
        QTest::newRow("Shift+F7 挿入 keeps page 2 and makes button 6 busy")
            << 16 << 201 << QList<int>{6} << QList<bool>{false, true} << QStringLiteral("挿入");
    }
    void commands() {
        QFETCH(int, code);
        QFETCH(int, page);
        QFETCH(QList<int>, busy);
        QFETCH(QList<bool>, windows);
        QFETCH(QString, title1);
        Panel p;
        p.editor.DoFunction(code);
        QCOMPARE(p.panelModel.captionPage(), page);
        QCOMPARE(p.captions(), Page(page));
        QCOMPARE(p.busyButtons(), busy);
        QCOMPARE(p.panelModel.choiceOpen(0), windows[0]);
        QCOMPARE(p.panelModel.choiceOpen(1), windows[1]);
        QCOMPARE(p.panelModel.choiceTitle(1), title1);
        // The panel reset closes the windows and brings back the idle panel and page 1.
        p.panelModel.ResetPanel(true);
        QCOMPARE(p.busyButtons(), QList<int>{});
        QCOMPARE(p.captions(), Page(101));
        QVERIFY(!p.panelModel.choiceOpen(0) && !p.panelModel.choiceOpen(1));
    }

    // While the insert window keeps button 6 busy, and while a program runs, every other code
    // beeps and changes nothing; while a file window is open, the file codes are refused.
    void refusals_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("beeps");
        QTest::addColumn<QString>("message");
        const QString closeWindow = QStringLiteral("ファイル操作ウィンドウを閉じてください。");
        for (int code : {0, 1, 5, 7, 9, 12, 15, 17})
            QTest::addRow("insert window open, code %d", code)
                << QStringLiteral("insert") << code << true << QString();
        for (int code : {0, 2, 5, 8, 16})
            QTest::addRow("during a run, code %d", code)
                << QStringLiteral("run") << code << true << QString();
        for (int code : {8, 9, 19})
            QTest::addRow("file window open, code %d", code)
                << QStringLiteral("file window") << code << false << closeWindow;
    }
    void refusals() {
        QFETCH(QString, state);
        QFETCH(int, code);
        QFETCH(bool, beeps);
        QFETCH(QString, message);
        Panel p;
        const QStringList program = p.programStore.entries();
        auto tryCode = [&] {
            const int beepsBefore = p.recorded.beeps;
            const QList<int> busyBefore = p.busyButtons();
            p.editor.DoFunction(code);
            QCOMPARE(p.recorded.beeps - beepsBefore, beeps ? 1 : 0);
            if (beeps)
                QCOMPARE(p.busyButtons(), busyBefore);
            QCOMPARE(p.programStore.entries(), program);
        };
        if (state == QStringLiteral("insert")) {
            p.editor.DoFunction(16);
            tryCode();
            QVERIFY(p.panelModel.choiceOpen(1));
        } else if (state == QStringLiteral("run")) {
            bool tried = false;
            p.pump.at(50, [&] {
                tryCode();
                tried = true;
                QVERIFY(p.panelModel.offersStop());
                QVERIFY(!p.panelModel.runMenuShown());
            });
            p.pump.at(150, [&] { p.bench.stopRun(); });
            p.bench.startRun();
            QVERIFY(tried);
            QVERIFY(!p.panelModel.offersStop());
            QVERIFY(p.panelModel.runMenuShown());
        } else {
            p.sessionState.FileWindowOpen = true;
            tryCode();
        }
        if (!message.isEmpty()) {
            QCOMPARE(p.recorded.shown.size(), 1);
            QCOMPARE(p.recorded.shown[0].text, message);
        }
    }

    // The picks and what they make of the program "出力  1  ON", "出力  1  OFF".
    void picks_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<Picks>("picks");
        QTest::addColumn<QStringList>("program");
        const QString on1 = QStringLiteral("出力  1  ON");
        const QString off1 = QStringLiteral("出力  1  OFF");
        QTest::newRow("an output line")
            << 0 << Picks{{0, 2}} << QStringList{on1, off1, LoadResString(303)};
        QTest::newRow("a count line from both windows")
            << 2 << Picks{{0, 2}, {1, 0}}
            << QStringList{on1, off1, LoadResString(503) + QLatin1Char(' ') + LoadResString(601)};
        QTest::newRow("an input line from both windows")
            << 4 << Picks{{0, 1}, {1, 2}}
            << QStringList{on1, off1, LoadResString(802) + QLatin1Char(' ') + LoadResString(603)};
        QTest::newRow("window 1 without a selection in window 0 picks nothing")
            << 4 << Picks{{0, -1}, {1, 0}} << QStringList{on1, off1};
        QTest::newRow("modify empties the line")
            << 7 << Picks{{1, 0}} << QStringList{QString(), off1};
        QTest::newRow("delete line 2") << 15 << Picks{{1, 1}} << QStringList{on1};
        QTest::newRow("insert before line 1")
            << 16 << Picks{{1, 0}} << QStringList{QString(), on1, off1};
        QTest::newRow("modify then a new line fills the gap")
            << 7 << Picks{{1, 0}, {-1, 0}, {0, 0}} << QStringList{LoadResString(301), off1};
    }
    void picks() {
        QFETCH(int, code);
        QFETCH(Picks, picks);
        QFETCH(QStringList, program);
        Panel p;
        p.editor.DoFunction(code);
        for (const auto& [window, row] : picks) {
            if (window < 0)
                p.editor.DoFunction(0);
            else
                p.pick(window, row);
        }
        QCOMPARE(p.programStore.entries(), program);
    }

    // The program list and its line count follow every change of the program, an undo and a
    // redo included, with the blank row for the next line at the end.
    void listFollowsTheProgram() {
        Panel p;
        const QStringList before = p.programStore.entries();
        p.editor.DoFunction(0);
        p.pick(0, 2);
        const QStringList after = before + QStringList{LoadResString(303)};
        QCOMPARE(p.view.rows(), after + QStringList{QString()});
        QCOMPARE(p.panelModel.listCount(), 3);
        p.editor.Undo();
        QCOMPARE(p.view.rows(), before + QStringList{QString()});
        QCOMPARE(p.panelModel.listCount(), 2);
        p.editor.Redo();
        QCOMPARE(p.view.rows(), after + QStringList{QString()});
    }

    // Button 6 reads "停止" while a run goes on and "実行" again once the run is over, also
    // where it ended by itself; the window's timer drives the run, as in the window.
    void runButtonAfterTheRun_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("ended by itself") << false;
        QTest::newRow("stopped") << true;
    }
    void runButtonAfterTheRun() {
        QFETCH(bool, stopped);
        Panel p(false);
        p.bench.program().reset({QStringLiteral("出力  1  ON")});
        p.bench.startRun();
        QVERIFY(p.bench.interpreter().running());
        QCOMPARE(p.captions().value(6), QStringLiteral("停止"));
        if (stopped)
            p.bench.stopRun();
        QTRY_VERIFY(!p.bench.interpreter().running());
        QVERIFY(!p.panelModel.offersStop());
        QCOMPARE(p.captions(), Page(PanelModel::FirstPage));
        QCOMPARE(p.panelModel.buttonColour(6), Colour::ButtonIdleYellow);
    }

    // A new line fits into an empty entry once there are 20; an insert never does.
    void fullProgram() {
        Panel p;
        QStringList twenty;
        for (int i = 0; i < 20; ++i)
            twenty << LoadResString(301);
        p.programStore.setEntries(twenty);
        p.editor.DoFunction(0);
        p.pick(0, 0);
        QCOMPARE(p.recorded.beeps, 1);
        QCOMPARE(p.programStore.count(), 20);
        p.editor.DoFunction(16);
        p.pick(1, 0);
        QCOMPARE(p.recorded.beeps, 2);
        QCOMPARE(p.programStore.count(), 20);
        p.panelModel.ResetPanel(true);
        p.editor.DoFunction(7); // a modify leaves an empty entry, which a new line fills
        p.pick(1, 4);
        p.editor.DoFunction(2);
        p.pick(0, 1);
        p.pick(1, 2);
        QCOMPARE(p.programStore.at(4), LoadResString(502) + QLatin1Char(' ') + LoadResString(603));
        QCOMPARE(p.recorded.beeps, 2);
    }

    // Shift+F8: the program with CR LF after every line, then the idle panelModel.
    void copyToClipboard() {
        Panel p;
        p.editor.DoFunction(17);
        QCOMPARE(p.clipboard, QStringLiteral("出力  1  ON\r\n出力  1  OFF\r\n"));
        QCOMPARE(p.busyButtons(), QList<int>{});
        QCOMPARE(p.captions(), Page(101));
    }
};

QTEST_GUILESS_MAIN(tst_panel)
#include "tst_panel.moc"
