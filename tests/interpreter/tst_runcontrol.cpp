// Run control in virtual time: how a run ends, stops, quits, waits and counts down.
#include "interp_helper.h"
#include <QtTest>

namespace {
const QString FinishMark = QStringLiteral("-- 終了 -- (^o^)/~~");

QString countdown(const QString& row, int left) {
    return row + QStringLiteral(" ： ") + QString::number(left) + QStringLiteral("秒");
}

// Sleeps until due, as the window's timer does, on the virtual clock: the waits then end on the
// deadlines of exact passes and make up for a late wake.
struct SleepingPump : ScriptedPump {
    using ScriptedPump::ScriptedPump;
    void sleepUntilEvent(Clock& clock, int ms) override { clock.sleep(qMax(0, ms)); }
    bool sleepsUntilDue() const override { return true; }
};

// The first write of text as an added row, or -1.
int addedAt(const LoggingView& view, const QString& text) {
    for (const auto& w : view.writes)
        if (w.added && w.text == text)
            return int(w.ms);
    return -1;
}
} // namespace

class tst_runcontrol : public QObject {
    Q_OBJECT
private slots:
    void endings_data();
    void endings();
    void endStateIsIdle();
    void waitMs_data();
    void waitMs();
    void stopDuringLongTimeLine();
    void countdowns_data();
    void countdowns();
    void countdownAfterLongEventStopsAtZero();
    void quitDuringRunEndsApplicationOnce();
    void secondStopDuringEndRowAddsNoSecondRow();
    void marksLastTheirTimeOnALateClock();
};

void tst_runcontrol::endings_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<quint16>>("writes"); // every output word written during the run
    QTest::addColumn<int>("finishRow");         // row that shows the finish mark, or -1
    QTest::addColumn<bool>("endRow");
    QTest::addColumn<QString>("reason"); // in the message strip afterwards

    QTest::newRow("one line") << QStringList{Line::on(1)} << QList<quint16>{1, 0} << -1 << true
                              << QString();
    QTest::newRow("end line in the middle") << QStringList{Line::on(1), QString(), Line::on(2)}
                                            << QList<quint16>{1, 0} << 1 << true << QString();
    // A line that is no command ends the run as an empty one does, and says so.
    QTest::newRow("unreadable line in the middle")
        << QStringList{Line::on(1), QStringLiteral("出力  2  on"), Line::on(2)}
        << QList<quint16>{1, 0} << 1 << true << QStringLiteral("2 行目は命令として読めません。");
    QTest::newRow("trailing empty entry")
        << QStringList{Line::on(1), QString()} << QList<quint16>{1, 0} << -1 << true << QString();
    QTest::newRow("empty program")
        << QStringList{} << QList<quint16>{0} << -1 << false << QString();
    QTest::newRow("jump past the last line")
        << QStringList{Line::jump(5), Line::on(1)} << QList<quint16>{0} << -1 << true << QString();
}

void tst_runcontrol::endings() {
    QFETCH(QStringList, lines);
    QFETCH(QList<quint16>, writes);
    QFETCH(int, finishRow);
    QFETCH(bool, endRow);
    QFETCH(QString, reason);

    Rig rig;
    rig.load(lines);
    bool previewOffWithEndRow = false;
    rig.pump.onPass = [&] {
        if (rig.view.rowCount() > 0 && rig.view.rowText(rig.view.rowCount() - 1) == EndRow)
            previewOffWithEndRow = !rig.panel.keyPreview;
    };
    rig.run();

    QCOMPARE(rig.board.writtenValues(), writes);
    for (const auto& w : rig.board.writes)
        QCOMPARE(w.port, quint16(888));

    const QStringList finish = finishRow >= 0 ? rig.view.textsOf(finishRow) : QStringList();
    if (finishRow >= 0) {
        // The mark shows for 300 ms, then the row is emptied again.
        QCOMPARE(finish, (QStringList{FinishMark, QString()}));
        int shown = -1, gone = -1;
        for (const auto& w : rig.view.writes)
            if (w.row == finishRow && !w.added)
                (w.text == FinishMark ? shown : gone) = int(w.ms);
        QCOMPARE(gone - shown, 300);
    }
    for (const auto& w : rig.view.writes)
        if (finishRow < 0)
            QVERIFY(w.text != FinishMark);

    QCOMPARE(rig.view.timesAdded(EndRow), endRow ? 1 : 0);
    if (endRow) {
        // The end row stays 200 ms, with the function keys not seen, before the outputs go off.
        QCOMPARE(int(rig.board.writes.last().ms) - addedAt(rig.view, EndRow), 200);
        QVERIFY(previewOffWithEndRow);
    }
    // Back to the program as the store holds it, with the blank row.
    QCOMPARE(rig.view.rowCount(), lines.size() + 1);
    QCOMPARE(rig.view.rowText(lines.size()), QString());
    QCOMPARE(rig.panel.lamps, (std::array<bool, 8>{}));
    QCOMPARE(rig.panel.reason, reason);
}

void tst_runcontrol::endStateIsIdle() {
    Rig rig;
    rig.load({Line::on(3), Line::listedTime(1)});
    bool runningPanel = false;
    rig.pump.onPass = [&] {
        runningPanel = !rig.panel.runMenuShown && rig.panel.lamps[2] &&
                       rig.view.highlight() == Colour::HighlightRun;
    };
    rig.run();
    QVERIFY(runningPanel);
    QVERIFY(!rig.session.RunActive);
    QVERIFY(rig.panel.runMenuShown);
    QVERIFY(rig.panel.keyPreview);
    QVERIFY(!rig.panel.inputShown);
    QCOMPARE(rig.view.highlight(), Colour::HighlightIdle);
    QVERIFY(rig.interp.lineJumps().empty());
    QVERIFY(rig.interp.lineCounts().empty());
    QCOMPARE(rig.session.OutputBits, 0);
    QCOMPARE(rig.panel.listCount, 2);
    QCOMPARE(rig.view.rows(), (QStringList{Line::on(3), Line::listedTime(1), QString()}));
    QCOMPARE(rig.view.currentIndex(), 2);
}

void tst_runcontrol::waitMs_data() {
    QTest::addColumn<quint32>("clockStart");
    QTest::addColumn<float>("ms");
    QTest::addColumn<bool>("stopAlready");
    QTest::addColumn<int>("eventCost"); // ms the first pass's events take
    QTest::addColumn<int>("lasts");

    // A full wait ends with the first pass that begins more than ms after the start.
    QTest::newRow("100 ms") << 1000u << 100.0f << false << 0 << 120;
    QTest::newRow("0 ms") << 1000u << 0.0f << false << 0 << 20;
    QTest::newRow("50 ms") << 1000u << 50.0f << false << 0 << 70;
    QTest::newRow("stop already set: one pass") << 1000u << 100.0f << true << 0 << 10;
    QTest::newRow("across the clock's wrap") << 0xFFFFFFC0u << 100.0f << false << 0 << 120;
    // The elapsed time is read before the events: a long event adds a pass instead of ending
    // the wait right after it.
    QTest::newRow("long event in the first pass") << 1000u << 100.0f << false << 500 << 520;
}

void tst_runcontrol::waitMs() {
    QFETCH(quint32, clockStart);
    QFETCH(float, ms);
    QFETCH(bool, stopAlready);
    QFETCH(int, eventCost);
    QFETCH(int, lasts);

    Rig rig(clockStart);
    rig.session.StopRequested = stopAlready;
    bool first = true;
    rig.pump.onPass = [&] {
        if (first)
            rig.clock.advance(quint32(eventCost));
        first = false;
    };
    const quint32 start = rig.clock.now();
    rig.interp.WaitMs(ms);
    QCOMPARE(Clock::diff(rig.clock.now(), start), lasts);
}

void tst_runcontrol::stopDuringLongTimeLine() {
    Rig rig;
    const QString line = Line::listedTime(40);
    rig.load({line, Line::on(1)});
    rig.pump.at(3000, [&] { rig.requestStop(); });
    rig.run();

    // The countdown was written once per change, then the row lost it within the stop's pass.
    QCOMPARE(rig.view.textsOf(0), (QStringList{countdown(line, 40), countdown(line, 39),
                                               countdown(line, 38), countdown(line, 37), line}));
    int cut = -1;
    for (const auto& w : rig.view.writes)
        if (w.row == 0 && !w.added && w.text == line)
            cut = int(w.ms) - 1000;
    QVERIFY2(cut >= 3000 && cut <= 3010, qPrintable(QString::number(cut)));
    // Output 1 never came on; the end row shows one pass later.
    QCOMPARE(rig.board.writtenValues(), QList<quint16>{0});
    QCOMPARE(addedAt(rig.view, EndRow) - 1000, cut + 10);
    QVERIFY(!rig.interp.countdownEnabled());
}

void tst_runcontrol::countdowns_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<int>("waitSeconds");
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("0.5") << "0.5" << 0 << QList<int>{0};
    QTest::newRow("1.5") << "1.5" << 2 << QList<int>{2, 1};
    QTest::newRow("2.5") << "2.5" << 2 << QList<int>{2, 1, 0};
    QTest::newRow("3.5") << "3.5" << 4 << QList<int>{4, 3, 2, 1};
    QTest::newRow("3.0") << "3.0" << 3 << QList<int>{3, 2, 1, 0};
}

void tst_runcontrol::countdowns() {
    QFETCH(QString, seconds);
    QFETCH(int, waitSeconds);
    QFETCH(QList<int>, shown);

    // The time line lies inside a jump's range: its connector stays in front of it.
    Rig rig;
    rig.load({Line::jump(2), Line::time(seconds)});
    const QString row = rig.view.rowText(1);
    QVERIFY(row.startsWith(QStringLiteral("┗")));
    int seenWaitSeconds = -1;
    rig.pump.onPass = [&] {
        if (rig.interp.countdownEnabled())
            seenWaitSeconds = rig.interp.waitSeconds();
    };
    rig.run();

    QCOMPARE(seenWaitSeconds, waitSeconds);
    QStringList expected;
    for (int left : shown)
        expected << countdown(row, left);
    expected << row;
    QCOMPARE(rig.view.textsOf(1), expected);

    // Line 2 starts after line 1's 120 ms step; its first countdown shows 50 ms later, and
    // the wait lasts one to two passes longer than its time.
    int first = -1, cut = -1;
    for (const auto& w : rig.view.writes) {
        if (w.row != 1 || w.added)
            continue;
        if (first < 0)
            first = int(w.ms);
        cut = int(w.ms);
    }
    const int start = 1000 + 120;
    QCOMPARE(first, start + 50);
    const int ms = int(seconds.toFloat() * 1000);
    QVERIFY2(cut - start >= ms + 10 && cut - start <= ms + 20, qPrintable(QString::number(cut)));
}

void tst_runcontrol::countdownAfterLongEventStopsAtZero() {
    // A message box held the wait up for three seconds in the middle of a 2-second line.
    Rig rig;
    const QString line = Line::listedTime(2);
    rig.load({line});
    rig.pump.at(1000, [&] { rig.clock.advance(3000); });
    rig.run();
    const QStringList texts = rig.view.textsOf(0);
    QCOMPARE(texts,
             (QStringList{countdown(line, 2), countdown(line, 1), countdown(line, 0), line}));
}

void tst_runcontrol::quitDuringRunEndsApplicationOnce() {
    Rig rig;
    rig.load({Line::on(1), Line::jump(1)});
    rig.quitAt(500);
    rig.run();
    QCOMPARE(rig.panel.quits, 1);
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
    QCOMPARE(rig.board.writes.last().value, quint16(0));
    QVERIFY(!rig.session.RunActive);
}

void tst_runcontrol::secondStopDuringEndRowAddsNoSecondRow() {
    Rig rig;
    rig.load({Line::on(1)});
    bool quit = false;
    rig.pump.onPass = [&] {
        const int n = rig.view.rowCount();
        if (!quit && n > 0 && rig.view.rowText(n - 1) == EndRow) {
            quit = true;
            rig.session.QuitRequested = true;
            rig.interp.StopProgram();
            rig.session.StopRequested = true;
        }
    };
    rig.run();
    QVERIFY(quit);
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
    // The outer call must not take away the blank row that the inner rebuild put back.
    QCOMPARE(rig.view.rows(), (QStringList{Line::on(1), QString()}));
    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{1, 0, 0}));
}

// On a busy machine every wake comes late. The waits make up for it, but a mark is there to be
// seen: the finish mark and the end row each stay their whole time from the moment they are
// written, however late that is.
void tst_runcontrol::marksLastTheirTimeOnALateClock() {
    Rig rig;
    SleepingPump pump(rig.clock);
    rig.interp.setTimeSeams(rig.clock, pump);
    // Every pass's events take 60 ms; the one that shows the end row paints it.
    int endRowPainted = -1;
    pump.onPass = [&] {
        rig.clock.advance(60);
        const int n = rig.view.rowCount();
        if (n > 0 && rig.view.rowText(n - 1) == EndRow)
            endRowPainted = int(rig.clock.now());
    };
    rig.load({Line::on(1), QString(), Line::on(2)});
    rig.run();

    int shown = -1, gone = -1;
    for (const auto& w : rig.view.writes)
        if (w.row == 1 && !w.added)
            (w.text == FinishMark ? shown : gone) = int(w.ms);
    QVERIFY(shown > 0);
    QCOMPARE(gone - shown, 300);
    QVERIFY(endRowPainted > gone);
    QCOMPARE(int(rig.board.writes.last().ms) - endRowPainted, 200);
}

QTEST_GUILESS_MAIN(tst_runcontrol)
#include "tst_runcontrol.moc"
