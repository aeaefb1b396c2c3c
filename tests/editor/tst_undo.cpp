// Undo and redo of the program through real keys on the main window, and the changed mark.
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include "tests/editor/editor_helper.h"
#include <QtTest>
#include <memory>

namespace {
// A and B are the program each row starts from; Out1On is the line a pick adds, which the rows
// expect after A and B.
const QString A = QStringLiteral("出力  8  ON");
const QString B = QStringLiteral("時間  1  秒");
const QString Out1On = QStringLiteral("出力  1  ON");
} // namespace

// Each row drives the main window from MainWindowTest with real keys, then compares the store, the
// program view and the number of beeps.
class tst_undo : public MainWindowTest {
    Q_OBJECT

    // A program as loaded from its file: nothing changed yet.
    void setProgram(const QStringList& lines) {
        MainWindowTest::setProgram(lines);
        // Marking the program saved right after the reset starts it unchanged, so the changed mark
        // reflects only the steps a row takes.
        w->workbench().program().markSaved();
    }
    // One step as the pupil takes it.
    void act(const QString& step) {
        // act maps a step name to its keys; an unknown name fails the test through QFAIL, which
        // returns from act only.
        if (step == QLatin1String("pick")) { // F1 and Enter: "出力  1  ON"
            Tap(*w, Qt::Key_F1);
            Tap(*w, Qt::Key_Return);
        } else if (step == QLatin1String("erase")) { // F6, answered OK
            Tap(*w, Qt::Key_F6);
        } else if (step == QLatin1String("delete")) { // Shift+F6, line 1
            Tap(*w, Qt::Key_F6, Qt::ShiftModifier);
            Tap(*w, Qt::Key_Return);
        } else if (step == QLatin1String("insert")) { // Shift+F7, before line 1
            Tap(*w, Qt::Key_F7, Qt::ShiftModifier);
            Tap(*w, Qt::Key_Return);
        } else if (step == QLatin1String("modify")) { // F8, line 1 emptied for the next pick
            Tap(*w, Qt::Key_F8);
            Tap(*w, Qt::Key_Return);
        } else if (step == QLatin1String("undo")) {
            Tap(*w, Qt::Key_Z, Qt::ControlModifier);
        } else if (step == QLatin1String("redo")) {
            Tap(*w, Qt::Key_Y, Qt::ControlModifier);
        } else if (step == QLatin1String("run")) {
            // F7 alone starts a run; the rows that use it install a virtual clock and a scripted
            // pump first, so the run is over when act returns.
            Tap(*w, Qt::Key_F7);
        } else {
            QFAIL(qPrintable(step));
        }
    }

private slots:

    void sequences_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("program");
        // beeps counts refused steps: an undo or redo with nothing to act on beeps once and leaves
        // the program as it is.
        QTest::addColumn<int>("beeps"); // refused steps
        const QStringList ab{A, B};
        QTest::newRow("pick undone") << QStringList{"pick", "undo"} << ab << 0;
        QTest::newRow("pick redone")
            << QStringList{"pick", "undo", "redo"} << QStringList{A, B, Out1On} << 0;
        QTest::newRow("erase undone") << QStringList{"erase", "undo"} << ab << 0;
        QTest::newRow("erase redone") << QStringList{"erase", "undo", "redo"} << QStringList{} << 0;
        QTest::newRow("delete undone") << QStringList{"delete", "undo"} << ab << 0;
        QTest::newRow("insert undone") << QStringList{"insert", "undo"} << ab << 0;
        QTest::newRow("modify and its pick, one undo")
            << QStringList{"modify", "pick", "undo"} << QStringList{QString(), B} << 0;
        QTest::newRow("modify and its pick, two undos")
            << QStringList{"modify", "pick", "undo", "undo"} << ab << 0;
        QTest::newRow("a new change forgets the redo")
            << QStringList{"pick", "undo", "delete", "redo"} << QStringList{B} << 1;
        QTest::newRow("nothing to undo") << QStringList{"undo"} << ab << 1;
        QTest::newRow("nothing to redo")
            << QStringList{"pick", "redo"} << QStringList{A, B, Out1On} << 1;
        // A run between the change and the undo leaves the history in place.
        QTest::newRow("kept across a run") << QStringList{"pick", "run", "undo"} << ab << 0;
    }
    void sequences() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, program);
        QFETCH(int, beeps);
        VirtualClock clock;
        ScriptedPump pump(clock);
        w->workbench().setTimeSeams(&clock, &pump);
        setProgram({A, B});
        for (const QString& step : steps)
            act(step);
        QCOMPARE(w->workbench().store().entries(), program);
        // The view holds one row more than the store, the blank row at its end.
        QCOMPARE(ProgramList(*w)->rowCount(), program.size() + 1); // the view follows
        QCOMPARE(messages.beeps, beeps);
    }

    // Fifty changes and more come back one by one.
    void fiftySteps() {
        setProgram({A});
        QList<QStringList> seen;
        for (int i = 0; i < 60; ++i) {
            seen.append(w->workbench().store().entries());
            act(i % 2 ? QStringLiteral("delete") : QStringLiteral("pick"));
        }
        for (int i = 59; i >= 0; --i) {
            act(QStringLiteral("undo"));
            QCOMPARE(w->workbench().store().entries(), seen.at(i));
        }
        // No beep means all sixty undos were carried out.
        QCOMPARE(messages.beeps, 0);
    }

    // During a run the undo is neither offered nor carried out.
    void notDuringARun() {
        VirtualClock clock;
        ScriptedPump pump(clock);
        w->workbench().setTimeSeams(&clock, &pump);
        setProgram({A, B});
        act(QStringLiteral("pick"));
        bool offered = true;
        // The callback fires at 300 ms of virtual time, inside the run that act("run") starts
        // below; it records whether the undo item is enabled, then tries the undo by key and by a
        // direct call.
        pump.at(300, [&] {
            offered = MenuAction(*w, QStringLiteral("mnuUndo"))->isEnabled();
            act(QStringLiteral("undo"));
            w->workbench().editor().Undo(); // asked for anyway: refused with a beep
        });
        // The pump is scheduled before the run starts, so the callback runs while the run is
        // active.
        act(QStringLiteral("run"));
        QVERIFY(!offered);
        // One beep in all for the key and the direct call, and the program still holds the pick
        // made before the run.
        QCOMPARE(messages.beeps, 1);
        QCOMPARE(w->workbench().store().entries(), (QStringList{A, B, Out1On}));
        // Once the run has ended the undo is offered again.
        QVERIFY(MenuAction(*w, QStringLiteral("mnuUndo"))->isEnabled());
    }
};

QTEST_MAIN(tst_undo)
#include "tst_undo.moc"
