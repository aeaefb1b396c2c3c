// The wait with a pump that sleeps in the event loop, as the application's does: it asks its
// timer for the moment something is due instead of polling, runs the events that come, and a
// stop among them ends it at once. Played in virtual time, with a pump that wakes when asked
// or a little late, as a busy machine wakes it; the real pace is bench_interpreter's.
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/Session.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "tests/SleepingPump.h"
#include <QtTest>

namespace {
// Keeps every text written into a row.
struct WritingView : MemoryView {
    void setRowText(int index, const QString& text) override {
        texts << text;
        MemoryView::setRowText(index, text);
    }
    QStringList texts;
};

struct Rig {
    Session session;
    ProgramStore store;
    WritingView view;
    PlainPanel panel{session};
    SimulatedBoard board;
    // Near the 32-bit counter's wrap, so that no difference may be taken carelessly.
    VirtualClock clock{0xFFFFFF00u};
    SleepingPump pump{clock};
    RecordingMessages messages;
    Interpreter interp{session, store, view, panel, board, clock, pump, messages};
};
} // namespace

class tst_sleepingwait : public QObject {
    Q_OBJECT
private slots:
    void endsOnTheDeadlineOfExactPasses_data();
    void endsOnTheDeadlineOfExactPasses();
    void linesKeepThePace_data();
    void linesKeepThePace();
    void sleepsUntilDueAndRunsEvents();
    void stopEndsTheWaitAtOnce();
    void countdownWakesOnlyToChangeIt();
};

// A wait of L ms ends where passes of exactly 10 ms end it, as on the virtual clock of the
// check and on the board: at 10 x (floor(L / 10) + 2) ms. Asleep, it asks its timer for the
// last pass and then for the rest of it; a late wake ends it late by just that much.
void tst_sleepingwait::endsOnTheDeadlineOfExactPasses_data() {
    QTest::addColumn<float>("ms");
    QTest::addColumn<int>("late");
    QTest::addColumn<int>("lasts");
    QTest::addColumn<QList<int>>("asked");
    QTest::newRow("0 ms") << 0.0f << 0 << 20 << QList<int>{10, 10};
    QTest::newRow("an input look, 50 ms") << 50.0f << 0 << 70 << QList<int>{60, 10};
    QTest::newRow("between lines, 100 ms") << 100.0f << 0 << 120 << QList<int>{110, 10};
    QTest::newRow("105 ms") << 105.0f << 0 << 120 << QList<int>{110, 10};
    QTest::newRow("110 ms") << 110.0f << 0 << 130 << QList<int>{120, 10};
    QTest::newRow("half a second") << 500.0f << 0 << 520 << QList<int>{510, 10};
    QTest::newRow("between lines, woken 3 ms late") << 100.0f << 3 << 123 << QList<int>{110, 7};
    QTest::newRow("between lines, woken 9 ms late") << 100.0f << 9 << 129 << QList<int>{110, 1};
}

void tst_sleepingwait::endsOnTheDeadlineOfExactPasses() {
    QFETCH(float, ms);
    QFETCH(int, late);
    QFETCH(int, lasts);
    QFETCH(QList<int>, asked);
    Rig rig;
    rig.pump.lateMs = late;
    rig.interp.WaitMs(ms);
    QCOMPARE(rig.pump.elapsed(), lasts);
    QCOMPARE(rig.pump.asked, asked);
}

// Twenty pauses between lines in a row take twenty times 120 ms: each counts from the previous
// one's deadline, so a wake that comes late each time does not add up.
void tst_sleepingwait::linesKeepThePace_data() {
    QTest::addColumn<int>("late");
    QTest::newRow("woken on time") << 0;
    QTest::newRow("woken 4 ms late") << 4;
}

void tst_sleepingwait::linesKeepThePace() {
    QFETCH(int, late);
    Rig rig;
    rig.pump.lateMs = late;
    constexpr int Lines = 20;
    for (int i = 0; i < Lines; ++i)
        rig.interp.WaitMs(100);
    QCOMPARE(rig.pump.elapsed(), Lines * 120 + late);
    // Every pause asks for the rest of its own 120 ms, the lateness of the one before taken off.
    QCOMPARE(rig.pump.asked.size(), 2 * Lines);
    for (int i = 1; i < Lines; ++i) {
        QCOMPARE(rig.pump.asked[2 * i], 110 - late);
        QCOMPARE(rig.pump.asked[2 * i + 1], 10 - late);
    }
}

void tst_sleepingwait::sleepsUntilDueAndRunsEvents() {
    Rig rig;
    bool eventRan = false;
    rig.pump.at(40, [&] { eventRan = true; });
    rig.interp.WaitMs(300);

    QVERIFY(eventRan);
    // An event does not cut a full wait short: it lasts to the deadline of exact passes.
    QCOMPARE(rig.pump.elapsed(), 320);
    // Polling every 10 ms would take about thirty passes; asleep, the wait wakes for the
    // event, for its last pass and at its end only.
    QCOMPARE(rig.pump.wokeAt, (QList<qint32>{40, 310, 320}));
    QVERIFY2(rig.pump.passes <= 3, qPrintable(QString::number(rig.pump.passes)));
}

void tst_sleepingwait::stopEndsTheWaitAtOnce() {
    Rig rig;
    constexpr float Minute = 60000.0f;
    rig.pump.at(30, [&] { rig.panel.resetPanel(true); });
    rig.interp.WaitMs(Minute);

    QVERIFY(rig.session.StopRequested);
    // Woken by the stop's own event, not by a later pass; asleep no longer than a second.
    QCOMPARE(rig.pump.elapsed(), 30);
    QCOMPARE(rig.pump.asked, QList<int>{1000});
    QCOMPARE(rig.pump.passes, 1);
}

void tst_sleepingwait::countdownWakesOnlyToChangeIt() {
    Rig rig;
    const QString line = QStringLiteral("時間  1.5  秒");
    rig.view.addRow(line);
    rig.view.selectRow(0);
    rig.interp.WaitTime(line);

    // 1.5 seconds count 2, then 1, and the row gets its text back.
    const QString head = line + QStringLiteral(" ： ");
    QCOMPARE(rig.view.texts,
             (QStringList{head + QStringLiteral("2秒"), head + QStringLiteral("1秒"), line}));
    // The 50 ms refreshes in between change nothing, and the wait does not wake for them: it
    // wakes to put the countdown up, to count the second down, for its last pass and at its end.
    QCOMPARE(rig.pump.wokeAt, (QList<qint32>{50, 1000, 1510, 1520}));
}

QTEST_GUILESS_MAIN(tst_sleepingwait)
#include "tst_sleepingwait.moc"
