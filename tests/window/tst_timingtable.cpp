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
#include "tests/TimingPrograms.h"
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Change {
    qint64 ms;
    int word;
};
using Timeline = QList<Change>;

QString Show(const Timeline& changes) {
    QStringList parts;
    for (const Change& c : changes)
        parts.append(QStringLiteral("%1:%2").arg(c.ms).arg(c.word));
    return parts.join(QLatin1Char(' '));
}

// Notes every change of the output word, in milliseconds of the given clock since the start.
void Record(SimulatedBoard& board, Timeline& out, const std::function<qint64()>& since) {
    board.onOutput = [&out, since, word = 0](quint16, quint16 value) mutable {
        if (value != word)
            out.append({since(), value});
        word = value;
    };
}

// Changes before the end of the watched time.
Timeline Before(Timeline changes, int runMs) {
    while (!changes.isEmpty() && changes.last().ms >= runMs)
        changes.removeLast();
    return changes;
}

// The model: the interpreter in virtual time, the button pressed at the table's times, a run
// still going stopped at the end of the watched time.
Timeline Model(const TimingProgram& program, const QString& dataFolder) {
    Session session;
    session.DataFolder = dataFolder;
    ProgramStore store;
    MemoryView view;
    PlainPanel panel(session);
    SimulatedBoard board;
    VirtualClock clock;
    ScriptedPump pump(clock);
    RecordingMessages messages;
    Interpreter interp(session, store, view, panel, board, clock, pump, messages);
    store.setEntries(program.lines);
    interp.ChangListBox();
    for (int at : program.pressesMs) {
        pump.at(at, [&board] { board.setInput(true); });
        pump.at(at + TimingPressMs, [&board] { board.setInput(false); });
    }
    pump.at(program.runMs, [&panel] { panel.resetPanel(true); });
    Timeline out;
    const quint32 start = clock.now();
    Record(board, out, [&clock, start] { return qint64(Clock::diff(clock.now(), start)); });
    interp.StartRun();
    return Before(out, program.runMs);
}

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
    Record(board, out, [&pump] { return qint64(pump.elapsed()); });
    w.workbench().startRun(); // returns when the run is over
    board.onOutput = nullptr;
    board.setInput(false);
    return Before(out, program.runMs);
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

        const Timeline model = Model(program, folder.path());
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
