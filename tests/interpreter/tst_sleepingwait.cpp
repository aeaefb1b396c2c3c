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

class TestSleepingWait : public QObject {
    Q_OBJECT
private slots:
    void sleepsUntilDueAndRunsEvents();
    void stopEndsTheWaitAtOnce();
    void countdownWakesOnlyToChangeIt();
};

void TestSleepingWait::sleepsUntilDueAndRunsEvents() {
    RealRig rig;
    bool eventRan = false;
    QTimer::singleShot(40, [&] { eventRan = true; });
    const quint32 start = rig.clock.now();
    rig.interp.WaitMs(300);
    const qint32 lasted = Clock::diff(rig.clock.now(), start);

    QVERIFY(eventRan);
    // An event does not cut a full wait short: it lasts its time and one more pass.
    QVERIFY2(lasted >= 300 + EventPump::PassMs, qPrintable(QString::number(lasted)));
    // Polling every 10 ms would take about thirty passes; asleep, the wait wakes for the
    // timer's event, its time and the last pass only.
    QVERIFY2(rig.pump.passes <= 5, qPrintable(QString::number(rig.pump.passes)));
}

void TestSleepingWait::stopEndsTheWaitAtOnce() {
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

void TestSleepingWait::countdownWakesOnlyToChangeIt() {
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

QTEST_GUILESS_MAIN(TestSleepingWait)
#include "tst_sleepingwait.moc"
