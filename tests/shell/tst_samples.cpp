// The shipped sample programs run as they are: loaded from the data folder and run by the
// interpreter in virtual time, each ends by itself with the lamps it is meant to light.
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/RunPanel.h"
#include "interpreter/Session.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "tests/TestPaths.h"
#include <QtTest>
#include <array>

namespace {

// Counts how often each output is switched on.
class CountingBoard : public SimulatedBoard {
public:
    void OutputWord(quint16 port, quint16 value) override {
        for (int bit = 0; bit < 8; ++bit)
            if ((value & (1 << bit)) && !(last_ & (1 << bit))) {
                if (!order.contains(bit + 1))
                    order.append(bit + 1);
                ++switchedOn[size_t(bit)];
            }
        last_ = value;
        SimulatedBoard::OutputWord(port, value);
    }
    std::array<int, 8> switchedOn{};
    QList<int> order; // the outputs by the first time each comes on

private:
    quint16 last_ = 0;
};
} // namespace

class tst_samples : public QObject {
    Q_OBJECT
private slots:
    void runsAsShipped_data();
    void runsAsShipped();
};

void tst_samples::runsAsShipped_data() {
    QTest::addColumn<QString>("file");
    // How many times each of outputs 1 to 8 comes on during the run.
    QTest::addColumn<QList<int>>("switchedOn");
    QTest::addColumn<int>("minimumSeconds");
    // The order the outputs first come on. The traffic light reads as the crossing
    // simulator's signal A: 3 green, 2 yellow, 1 red.
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("blinking lamp")
        << "REI1.zkw" << QList<int>{5, 0, 0, 0, 0, 0, 0, 0} << 5 << QList<int>{1};
    QTest::newRow("traffic light")
        << "REI2.zkw" << QList<int>{3, 3, 3, 0, 0, 0, 0, 0} << 36 << QList<int>{3, 2, 1};
    QTest::newRow("waits for the input")
        << "REI3.zkw" << QList<int>{1, 0, 0, 0, 0, 0, 0, 1} << 6 << QList<int>{8, 1};
    QTest::newRow("nested loops") << "REI4.zkw" << QList<int>{6, 2, 0, 0, 0, 0, 0, 0} << 8
                                  << QList<int>{2, 1};
    QTest::newRow("calls a my-command")
        << "REI5.zkw" << QList<int>{2, 2, 2, 2, 0, 0, 0, 0} << 5 << QList<int>{2, 3, 4, 1};
    QTest::newRow("the my-command alone")
        << "REI6.zkw" << QList<int>{0, 1, 1, 1, 0, 0, 0, 0} << 1 << QList<int>{2, 3, 4};
}

void tst_samples::runsAsShipped() {
    QFETCH(QString, file);
    QFETCH(QList<int>, switchedOn);
    QFETCH(int, minimumSeconds);
    QFETCH(QList<int>, order);

    Session session;
    session.DataFolder = SourcePath(QStringLiteral("data"));
    VirtualClock clock(5000);
    ScriptedPump pump(clock);
    ProgramStore store;
    MemoryView view;
    PlainPanel panel(session);
    CountingBoard board;
    RecordingMessages messages;
    Interpreter interp(session, store, view, panel, board, clock, pump, messages);

    QCOMPARE(LoadProgramFile(session.DataFolder + QStringLiteral("/") + file, store), QString());
    interp.ChangListBox();
    // The input comes on after three seconds; a run still going after ten minutes is stopped.
    pump.at(3000, [&] { board.setInput(true); });
    bool stopped = false;
    pump.at(600000, [&] {
        stopped = true;
        panel.resetPanel(true);
    });

    session.RunActive = true;
    interp.StartRun();

    QVERIFY2(!stopped, "the sample did not end by itself");
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(QList<int>(board.switchedOn.begin(), board.switchedOn.end()), switchedOn);
    QVERIFY(pump.elapsed() >= minimumSeconds * 1000);
    QCOMPARE(board.order, order);
    QCOMPARE(board.outputWord(), quint16(0));
}

QTEST_GUILESS_MAIN(tst_samples)
#include "tst_samples.moc"
