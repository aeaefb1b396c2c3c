#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "interpreter/Interpreter.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramView.h"
#include "platform/LineControl.h"
#include "platform/ListBoxEx.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include "tests/interpreter/firmata_helper.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// Calls back on every paint of the widget it watches.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            onPaint_();
        return false;
    }

private:
    std::function<void()> onPaint_;
};

// A whole run through the real main window, in virtual time.
class tst_runwindow : public QObject {
    Q_OBJECT

private slots:
    void runShowsHighlightLampsAndTakesTheClickedInput() {
        RecordingMessages messages;
        SimulatedBoard board;
        frmMain w(&messages, &board);
        VirtualClock clock;
        ScriptedPump pump(clock);
        w.workbench().setTimeSeams(&clock, &pump);
        w.show();

        // Output 1 on, wait on line 2 until the input comes on, then output 2 on.
        w.workbench().program().reset({QStringLiteral("出力  1  ON"),
                                       QStringLiteral("入力 OFF 飛べ  2 行へ"),
                                       QStringLiteral("出力  2  ON")});

        QList<int> outputs;
        board.onOutput = [&outputs](quint16, quint16 value) { outputs << value; };
        bool sawRunning = false;
        pump.at(400, [&] {
            // Waiting on line 2: red highlight, lamp 1 and its wires lit, input lamp shown off.
            QCOMPARE(ProgramList(w)->highlight(), Colour::HighlightRun);
            QCOMPARE(ProgramList(w)->currentIndex(), 1);
            QCOMPARE(w.workbench().panel().lampColour(0), Colour::LampOn);
            QCOMPARE(Control<LineControl>(w, QStringLiteral("linOutput1_%1").arg(0))->colourValue(),
                     Colour::LampOn);
            QCOMPARE(Control<LineControl>(w, QStringLiteral("linOutput2_%1").arg(0))->colourValue(),
                     Colour::LampOn);
            QCOMPARE(w.workbench().panel().lampColour(1), Colour::LampOff);
            QVERIFY(Label(w, QStringLiteral("lblInput"))->isVisible());
            QCOMPARE(w.workbench().panel().inputLampColour(), Colour::LampOff);
            QTest::mouseClick(Label(w, QStringLiteral("lblInput")), Qt::LeftButton);
            QVERIFY(board.input());
            sawRunning = true;
        });
        bool sawInputOn = false;
        pump.onPass = [&] {
            if (w.workbench().panel().inputLampColour() == Colour::LampOn &&
                w.workbench().panel().lampColour(1) == Colour::LampOn)
                sawInputOn = true;
        };

        w.workbench().startRun();

        QVERIFY(sawRunning);
        QVERIFY(sawInputOn);
        QCOMPARE(outputs, (QList<int>{0, 1, 3, 0}));
        // Back to idle: blue highlight, lamps off, input lamp hidden, program rows restored.
        QCOMPARE(ProgramList(w)->highlight(), Colour::HighlightIdle);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(w.workbench().panel().lampColour(i), Colour::LampOff);
        QVERIFY(!Label(w, QStringLiteral("lblInput"))->isVisible());
        QVERIFY(!w.workbench().session().RunActive);
        QCOMPARE(ProgramList(w)->rowCount(), 4);
    }

    void clickOnTheBoardOnlyCountsWhileTheInputIsShown() {
        RecordingMessages messages;
        SimulatedBoard board;
        frmMain w(&messages, &board);
        w.show();
        QTest::mouseClick(Label(w, QStringLiteral("imgIO")), Qt::LeftButton);
        QVERIFY(!board.input());
        w.workbench().panel().showInputLamp(true);
        QTest::mouseClick(Label(w, QStringLiteral("imgIO")), Qt::LeftButton);
        QVERIFY(board.input());
        QTest::mouseClick(Label(w, QStringLiteral("imgIO")), Qt::LeftButton);
        QVERIFY(!board.input());
    }

    // A real board that cannot be opened: one message, the window names the simulated board
    // that stands in, and the pupil switches that board's input with the mouse.
    void standInBoardIsNamedAndTakesTheClick() {
        RecordingMessages messages;
        BoardSlot slot(QStringLiteral("parport:/nonexistent/parport9"), messages);
        QCOMPARE(messages.shown.size(), 1);
        frmMain w(&messages, &slot);
        w.show();
        QCOMPARE(Label(w, QStringLiteral("lblBoard"))->text(), QStringLiteral("シミュレーション"));
        SimulatedBoard* standIn = SimulatedBoardIn(slot);
        QVERIFY(standIn);
        w.workbench().panel().showInputLamp(true);
        QTest::mouseClick(Label(w, QStringLiteral("lblInput")), Qt::LeftButton);
        QVERIFY(standIn->input());
        // Trying again finds the same missing device: one more message, still the stand-in.
        MenuAction(w, QStringLiteral("mnuReconnectBoard"))->trigger();
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(Label(w, QStringLiteral("lblBoard"))->text(), QStringLiteral("シミュレーション"));
    }

    // The window's own USB board (a Firmata board on a pseudo-terminal) is pulled out during a
    // blinking loop: the strip says so, no box opens, the loop goes on blinking on the simulated
    // board. Outside a run the same news is one box that holds nothing up.
    void boardGoneDuringARunNeverStandsItStill() {
        QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        FirmataPeer peer;
        {
            QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
            settings.setValue(QStringLiteral("board/device"),
                              QStringLiteral("firmata:") + peer.device());
            settings.setValue(QStringLiteral("board/firmata_handshake_ms"), 400);
        }
        frmMain w; // the window's own message boxes and board
        QCOMPARE(Label(w, QStringLiteral("lblBoard"))->text(),
                 QStringLiteral("USB ") + peer.device());
        VirtualClock clock;
        ScriptedPump pump(clock);
        w.workbench().setTimeSeams(&clock, &pump);
        w.show();
        w.workbench().program().reset(
            {QStringLiteral("出力  1  ON"), QStringLiteral("時間  0.5  秒"),
             QStringLiteral("出力  1  OFF"), QStringLiteral("時間  0.5  秒"),
             QStringLiteral("飛べ  1 行へ")});

        // A box that holds the run is closed after three seconds, so that the test ends.
        int boxesDuringRun = 0;
        QTimer watch;
        watch.setInterval(20);
        QElapsedTimer real;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!w.workbench().session().RunActive)
                return;
            boxesDuringRun = std::max(boxesDuringRun, VisibleBoxes());
            if (real.elapsed() > 3000)
                CloseBoxes();
        });
        watch.start();
        real.start();
        pump.at(700, [&] { peer.hangUp(); });
        QString strip;
        int changesAfter = 0;
        int lastLamp = -1;
        pump.onPass = [&] {
            QCoreApplication::processEvents();
            if (strip.isEmpty())
                strip = w.workbench().panel().reason();
            const int lamp = w.workbench().panel().lampColour(0);
            if (!strip.isEmpty() && lamp != lastLamp)
                ++changesAfter;
            lastLamp = lamp;
            if ((changesAfter >= 6 || real.elapsed() > 60000) && w.workbench().session().RunActive)
                w.workbench().stopRun();
        };
        w.workbench().startRun();
        pump.onPass = nullptr;
        watch.stop();

        QCOMPARE(boxesDuringRun, 0);
        QVERIFY2(strip.contains(QStringLiteral("接続が切れました")), qPrintable(strip));
        QVERIFY(changesAfter >= 6);
        QCOMPARE(Label(w, QStringLiteral("lblBoard"))->text(), QStringLiteral("シミュレーション"));

        // Idle: reconnecting to the board that has gone is one box, asking nothing; a second
        // try updates it rather than stacking another.
        MenuAction(w, QStringLiteral("mnuReconnectBoard"))->trigger();
        MenuAction(w, QStringLiteral("mnuReconnectBoard"))->trigger();
        QCOMPARE(VisibleBoxes(), 1);
        QVERIFY(w.noticeBox() && w.noticeBox()->isVisible());
        QVERIFY(w.noticeBox()->text().contains(peer.device()));
        w.noticeBox()->close();
    }

    // The finish mark on a busy machine, driven by the window's own timer on the real clock:
    // the window is held up just as the mark is set, yet the mark is painted and stays its
    // 300 ms from that paint before the end row comes.
    void finishMarkIsPaintedForItsTime() {
        RecordingMessages messages;
        SimulatedBoard board;
        frmMain w(&messages, &board);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.workbench().program().reset(
            {QStringLiteral("出力  1  ON"), QString(), QStringLiteral("出力  2  ON")});
        ListBoxEx* list = ProgramList(w);
        const QString mark = QStringLiteral("-- 終了 -- (^o^)/~~");
        QElapsedTimer clock;
        clock.start();
        qint64 set = -1, painted = -1, gone = -1;
        connect(list->model(), &QAbstractItemModel::dataChanged, this, [&] {
            const bool shown = list->rowText(1) == mark;
            if (shown && set < 0) {
                set = clock.elapsed();
                QThread::msleep(80); // a busy machine: the run comes back late
            } else if (!shown && set >= 0 && gone < 0) {
                gone = clock.elapsed();
            }
        });
        PaintWatch watch([&] {
            if (painted < 0 && set >= 0 && gone < 0 && list->rowText(1) == mark)
                painted = clock.elapsed();
        });
        list->viewport()->installEventFilter(&watch);

        w.workbench().startRun();
        QTRY_VERIFY_WITH_TIMEOUT(!w.workbench().interpreter().running(), 10000);
        QVERIFY(set >= 0 && gone > set);
        QVERIFY2(painted >= set, "the mark was never painted");
        QVERIFY2(gone - painted >= 299, qPrintable(QString::number(gone - painted)));
        QCOMPARE(board.outputWord(), quint16(0));
    }
};

QTEST_MAIN(tst_runwindow)
#include "tst_runwindow.moc"
