// The undo history and the changed mark of the program, without a window.
#include "interpreter/Session.h"
#include "model/ProgramView.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"
#include <QtTest>

class tst_programhistory : public QObject {
    Q_OBJECT

private slots:
    // The oldest steps go only beyond the bound; the newest always come back in order.
    void boundedSteps_data() {
        // Each row pairs how many changes are recorded with how many undos must succeed; Steps+7
        // changes leave only Steps undoable, so the seven oldest states are gone.
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("undoable");
        QTest::newRow("fifty") << 50 << 50;
        QTest::newRow("at the bound") << ProgramHistory::Steps << ProgramHistory::Steps;
        QTest::newRow("beyond the bound") << ProgramHistory::Steps + 7 << ProgramHistory::Steps;
    }
    void boundedSteps() {
        QFETCH(int, changes);
        QFETCH(int, undoable);
        ProgramHistory history;
        QStringList program;
        // Recording before each append leaves the history holding programs of sizes 0 up to
        // changes-1, while the program itself has changes entries.
        for (int i = 0; i < changes; ++i) {
            history.record(program);
            program.append(QString::number(i));
        }
        for (int i = 0; i < undoable; ++i) {
            // Undo is given the current program and returns the state recorded before it: with 50
            // changes the first undo goes from 50 entries to 49.
            const auto back = history.undo(program);
            QVERIFY(back);
            QCOMPARE(back->size(), program.size() - 1);
            program = *back;
        }
        // With the undoable steps used, undo returns nothing; beyond the bound the program keeps 7
        // entries, changes minus undoable.
        QVERIFY(!history.undo(program));
        QCOMPARE(program.size(), changes - undoable);
    }

    // The mark follows the program, not the number of changes: undoing back to the saved
    // program takes it away, and a save or load clears it.
    void changedMark_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("saved") << QStringList{} << false << "a.zkw";
        QTest::newRow("changed") << QStringList{"change"} << true << "a.zkw *";
        QTest::newRow("undone to the saved program")
            << QStringList{"change", "undo"} << false << "a.zkw";
        QTest::newRow("redone") << QStringList{"change", "undo", "redo"} << true << "a.zkw *";
        QTest::newRow("saved after the change")
            << QStringList{"change", "save"} << false << "a.zkw";
        QTest::newRow("undone past a save")
            << QStringList{"change", "save", "undo"} << true << "a.zkw *";
        QTest::newRow("a change back to the same text")
            << QStringList{"change", "change back"} << false << "a.zkw";
    }
    void changedMark() {
        QFETCH(QStringList, steps);
        QFETCH(bool, changed);
        QFETCH(QString, shown);
        Session session;
        MemoryView view;
        Program program;
        PanelModel panel(session, view, program);
        // The saved point is this one-line program; markSaved after setting the label makes the
        // label show "a.zkw" without the " *" that marks a change.
        const QStringList saved{QStringLiteral("出力  1  ON")};
        program.reset(saved);
        panel.setFileNameLabel(QStringLiteral("a.zkw"));
        program.markSaved();
        for (const QString& step : steps) {
            if (step == QLatin1String("change")) {
                program.edit([](ProgramStore& s) { s.append(QStringLiteral("時間  1  秒")); });
            } else if (step == QLatin1String("change back")) {
                program.edit([&saved](ProgramStore& s) { s.setEntries(saved); });
            } else if (step == QLatin1String("save")) {
                program.markSaved();
            } else {
                // Any step not named above is undo or redo, and each must succeed for the row's
                // steps to mean what they say.
                QVERIFY(step == QLatin1String("undo") ? program.undo() : program.redo());
            }
        }
        QCOMPARE(panel.programChanged(), changed);
        QCOMPARE(panel.fileNameShown(), shown);
    }

    // The views hear of every change of the entries once, and of nothing else: an edit that
    // leaves the program as it was, a refused undo or a save tells them nothing.
    void changedSignal_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("heard");
        QTest::addColumn<int>("undoSteps");
        QTest::newRow("one edit") << QStringList{"edit"} << 1 << 1;
        // Replacing entry 0 by itself leaves the entries equal, so no signal is sent and no undo
        // step is kept.
        QTest::newRow("an edit that changes nothing") << QStringList{"same"} << 0 << 0;
        QTest::newRow("undo with nothing to undo") << QStringList{"undo"} << 0 << 0;
        QTest::newRow("edit, undo, redo") << QStringList{"edit", "undo", "redo"} << 3 << 1;
        QTest::newRow("a save") << QStringList{"edit", "save"} << 1 << 1;
        // A reset is heard like an edit but adds no undo step: edit then reset gives two signals
        // and one undo.
        QTest::newRow("reset keeps the history") << QStringList{"edit", "reset"} << 2 << 1;
    }
    void changedSignal() {
        QFETCH(QStringList, steps);
        QFETCH(int, heard);
        QFETCH(int, undoSteps);
        Program program;
        program.reset({QStringLiteral("出力  1  ON")});
        QSignalSpy changed(&program, &Program::changed);
        for (const QString& step : steps) {
            if (step == QLatin1String("edit"))
                program.edit([](ProgramStore& s) { s.append(QStringLiteral("出力  2  ON")); });
            else if (step == QLatin1String("same"))
                program.edit([](ProgramStore& s) { s.replace(0, s.at(0)); });
            else if (step == QLatin1String("undo"))
                program.undo();
            else if (step == QLatin1String("redo"))
                program.redo();
            else if (step == QLatin1String("save"))
                program.markSaved();
            else
                program.reset({QStringLiteral("出力  3  ON")});
        }
        QCOMPARE(changed.count(), heard);
        // Undo is called until it refuses, counting the steps the history holds after the row's
        // steps.
        int undone = 0;
        while (program.undo())
            ++undone;
        QCOMPARE(undone, undoSteps);
    }
};

QTEST_GUILESS_MAIN(tst_programhistory)
#include "tst_programhistory.moc"
