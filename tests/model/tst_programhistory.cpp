// The undo history and the changed mark of the panel model, without a window.
#include "interpreter/Session.h"
#include "model/ProgramView.h"
#include "panel/PanelModel.h"
#include <QtTest>

class tst_programhistory : public QObject {
    Q_OBJECT

private slots:
    // The oldest steps go only beyond the bound; the newest always come back in order.
    void boundedSteps_data() {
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
        for (int i = 0; i < changes; ++i) {
            history.record(program);
            program.append(QString::number(i));
        }
        for (int i = 0; i < undoable; ++i) {
            const auto back = history.undo(program);
            QVERIFY(back);
            QCOMPARE(back->size(), program.size() - 1);
            program = *back;
        }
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
        PanelModel panel(session, view);
        const QStringList saved{QStringLiteral("出力  1  ON")};
        QStringList program = saved;
        panel.setFileNameLabel(QStringLiteral("a.zkw"));
        panel.markSaved(program);
        for (const QString& step : steps) {
            if (step == QLatin1String("change")) {
                const QStringList before = program;
                program.append(QStringLiteral("時間  1  秒"));
                panel.noteChange(before, program);
            } else if (step == QLatin1String("change back")) {
                const QStringList before = program;
                program = saved;
                panel.noteChange(before, program);
            } else if (step == QLatin1String("save")) {
                panel.markSaved(program);
            } else {
                const auto next =
                    step == QLatin1String("undo") ? panel.undo(program) : panel.redo(program);
                QVERIFY(next);
                program = *next;
            }
        }
        QCOMPARE(panel.programChanged(), changed);
        QCOMPARE(panel.fileNameShown(), shown);
    }
};

QTEST_GUILESS_MAIN(tst_programhistory)
#include "tst_programhistory.moc"
