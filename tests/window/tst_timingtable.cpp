// The shared table of programs (tests/TimingPrograms.h) in the real main window, which waits
// asleep in the event loop, against the interpreter with the polling pump of the check: each
// program gives the same output words in the same order at the same times, also when every wake
// comes late. Both run in virtual time; the window's pace on the real clock is
// bench_interpreter's.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "interpreter/Interpreter.h"
#include "interpreter/PlainPanel.h"
#include "interpreter/Session.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include "tests/SleepingPump.h"
#include "tests/TimingModel.h"
#include "tests/TimingPrograms.h"
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Change = TimingChange;
const auto Show = ShowTimeline;

// The same program in the window: started and stopped with the run command, as F7 does, the
// button switched by events that come while the run sleeps; every wake lateMs late.
Timeline InWindow(frmMain& w, SimulatedBoard& board, const TimingProgram& program, int lateMs) {
    Clock& realClock = w.workbench().clock();
    EventPump& realPump = w.workbench().pump();
    VirtualClock clock;
    SleepingPump pump(clock);
    pump.lateMs = lateMs;
    w.workbench().setTimeSeams(&clock, &pump);
    const auto restore = qScopeGuard([&] { w.workbench().setTimeSeams(&realClock, &realPump); });
    w.workbench().program().reset(program.lines);
    for (int at : program.pressesMs) {
        pump.at(at, [&board] { board.setInput(true); });
        pump.at(at + TimingPressMs, [&board] { board.setInput(false); });
    }
    pump.at(program.runMs, [&w] { w.workbench().stopRun(); });
    Timeline out;
    RecordOutputs(board, out, [&pump] { return qint64(pump.elapsed()); });
    w.workbench().startRun(); // returns when the run is over
    board.onOutput = nullptr;
    board.setInput(false);
    return ChangesBefore(out, program.runMs);
}

// Empty when the window's changes are the model's: same words, same order, each at the
// model's time or at most lateMs after it; else what differs.
QString Compare(const Timeline& seen, const Timeline& model, int lateMs) {
    const QString both = QStringLiteral("\nwindow: %1\nmodel:  %2").arg(Show(seen), Show(model));
    if (seen.size() != model.size())
        return QStringLiteral("different number of changes") + both;
    for (int i = 0; i < seen.size(); ++i) {
        if (seen[i].word != model[i].word)
            return QStringLiteral("word %1 differs").arg(i) + both;
        if (seen[i].ms < model[i].ms || seen[i].ms > model[i].ms + lateMs)
            return QStringLiteral("change %1 off by %2 ms").arg(i).arg(seen[i].ms - model[i].ms) +
                   both;
    }
    return QString();
}

} // namespace

class tst_timingtable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        w_ = std::make_unique<frmMain>(&messages_, &board_);
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }
    void cleanupTestCase() { w_.reset(); }

    void table_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("late");
        const QList<TimingProgram> table = TimingPrograms();
        for (int i = 0; i < table.size(); ++i) {
            QTest::newRow(table[i].name) << i << 0;
            QTest::addRow("%s, woken 3 ms late", table[i].name) << i << 3;
        }
    }
    void table() {
        QFETCH(int, row);
        QFETCH(int, late);
        const TimingProgram program = TimingPrograms().at(row);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(WriteTimingFiles(program, folder.path()));
        w_->workbench().session().DataFolder = folder.path();

        const Timeline model = TimingModel(program, folder.path());
        QVERIFY2(model.size() >= 2, qPrintable(Show(model)));
        const QString difference = Compare(InWindow(*w_, board_, program, late), model, late);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(messages_.shown.isEmpty());
    }

private:
    RecordingMessages messages_;
    SimulatedBoard board_;
    std::unique_ptr<frmMain> w_;
};

QTEST_MAIN(tst_timingtable)
#include "tst_timingtable.moc"
