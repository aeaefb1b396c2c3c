// The wait on the real clock and the application's event loop: it sleeps until something is
// due instead of polling, runs the events that come, and a stop among them ends it at once.
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/Session.h"
#include "interpreter/SystemClock.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include <QTimer>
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

// The application's pump, counting the passes of the wait.
struct CountingAppPump : ApplicationEventPump {
    void processPending() override {
        ++passes;
        ApplicationEventPump::processPending();
    }
    int passes = 0;
};

struct RealRig {
    Session session;
    ProgramStore store;
    WritingView view;
    PlainPanel panel{session};
    SimulatedBoard board;
    SystemClock clock;
    CountingAppPump pump;
    RecordingMessages messages;
    Interpreter interp{session, store, view, panel, board, clock, pump, messages};
};
} // namespace

class tst_sleepingwait : public QObject {
    Q_OBJECT
private slots:
    void endsOnTheDeadlineOfExactPasses_data();
    void endsOnTheDeadlineOfExactPasses();
    void linesKeepThePace();
    void sleepsUntilDueAndRunsEvents();
    void stopEndsTheWaitAtOnce();
    void countdownWakesOnlyToChangeIt();
};

// On the real clock a wait of L ms ends where passes of exactly 10 ms end it, as on the virtual
// clock, the board and the check: at 10 x (floor(L / 10) + 2) ms, never earlier, and before
// one more pass.
void tst_sleepingwait::endsOnTheDeadlineOfExactPasses_data() {
    QTest::addColumn<float>("ms");
    QTest::addColumn<int>("lasts");
    QTest::newRow("0 ms") << 0.0f << 20;
    QTest::newRow("an input look, 50 ms") << 50.0f << 70;
    QTest::newRow("between lines, 100 ms") << 100.0f << 120;
    QTest::newRow("105 ms") << 105.0f << 120;
    QTest::newRow("110 ms") << 110.0f << 130;
    QTest::newRow("half a second") << 500.0f << 520;
}

void tst_sleepingwait::endsOnTheDeadlineOfExactPasses() {
    QFETCH(float, ms);
    QFETCH(int, lasts);
    RealRig rig;
    const quint32 start = rig.clock.now();
    rig.interp.WaitMs(ms);
    const qint32 lasted = Clock::diff(rig.clock.now(), start);
    QVERIFY2(lasted >= lasts && lasted < lasts + EventPump::PassMs,
             qPrintable(QString::number(lasted)));
}

// Twenty pauses between lines in a row take twenty times 120 ms: a wait that overshoots its
// deadline a little each time would add up.
void tst_sleepingwait::linesKeepThePace() {
    RealRig rig;
    constexpr int Lines = 20;
    const quint32 start = rig.clock.now();
    for (int i = 0; i < Lines; ++i)
        rig.interp.WaitMs(100);
    const qint32 lasted = Clock::diff(rig.clock.now(), start);
    // Within 1 % of the model's 2400 ms.
    QVERIFY2(lasted >= Lines * 120 && lasted <= Lines * 120 * 101 / 100,
             qPrintable(QString::number(lasted)));
}

void tst_sleepingwait::sleepsUntilDueAndRunsEvents() {
    RealRig rig;
    bool eventRan = false;
    QTimer::singleShot(40, [&] { eventRan = true; });
    const quint32 start = rig.clock.now();
    rig.interp.WaitMs(300);
    const qint32 lasted = Clock::diff(rig.clock.now(), start);

    QVERIFY(eventRan);
    // An event does not cut a full wait short: it lasts to the deadline of exact passes.
    QVERIFY2(lasted >= 320, qPrintable(QString::number(lasted)));
    // Polling every 10 ms would take about thirty passes; asleep, the wait wakes for the
    // timer's event, its time and the last pass only.
    QVERIFY2(rig.pump.passes <= 5, qPrintable(QString::number(rig.pump.passes)));
}

void tst_sleepingwait::stopEndsTheWaitAtOnce() {
    RealRig rig;
    constexpr float Minute = 60000.0f;
    QTimer::singleShot(30, [&] { rig.panel.resetPanel(true); });
    const quint32 start = rig.clock.now();
    rig.interp.WaitMs(Minute);
    const qint32 lasted = Clock::diff(rig.clock.now(), start);

    QVERIFY(rig.session.StopRequested);
    QVERIFY2(lasted < Minute, qPrintable(QString::number(lasted)));
    // Woken by the stop's own event, not by polling or a later pass.
    QVERIFY2(rig.pump.passes <= 2, qPrintable(QString::number(rig.pump.passes)));
}

void tst_sleepingwait::countdownWakesOnlyToChangeIt() {
    RealRig rig;
    const QString line = QStringLiteral("時間  1.5  秒");
    rig.view.addRow(line);
    rig.view.selectRow(0);
    rig.interp.WaitTime(line);

    // 1.5 seconds count 2, then 1, and the row gets its text back.
    const QString head = line + QStringLiteral(" ： ");
    QCOMPARE(rig.view.texts,
             (QStringList{head + QStringLiteral("2秒"), head + QStringLiteral("1秒"), line}));
    // The 50 ms refreshes in between change nothing, and the wait does not wake for them.
    QVERIFY2(rig.pump.passes <= 5, qPrintable(QString::number(rig.pump.passes)));
}

QTEST_GUILESS_MAIN(tst_sleepingwait)
#include "tst_sleepingwait.moc"
