// The message strip: a short reason beside the beep, in the window and in the panel model,
// cleared by the next action. Driven by real keys on the main window.
#include "editor/Workbench.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramView.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include "tests/editor/editor_helper.h"
#include <QApplication>
#include <QtTest>
#include <memory>

namespace {
const QString Out1On = QStringLiteral("出力  1  ON");
const QString Full = QStringLiteral("プログラムは 20 行までです。");

QStringList Lines(int n) {
    return QStringList(n, QStringLiteral("出力  3  ON"));
}
} // namespace

class tst_reasons : public MainWindowTest {
    Q_OBJECT

    QString strip() const { return Label(*w, QStringLiteral("lblReason"))->text(); }

private slots:

    // Every way of adding a line to a full program beeps and says why; nothing else is shown.
    void fullProgram_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("pick"); // the refusal comes with the pick, not the key
        QTest::newRow("output pick") << int(Qt::Key_F1) << 0 << true;
        QTest::newRow("insert pick") << int(Qt::Key_F7) << int(Qt::ShiftModifier) << true;
        QTest::newRow("my-command") << int(Qt::Key_F1) << int(Qt::ShiftModifier) << false;
    }
    void fullProgram() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, pick);
        setProgram(Lines(20));
        Tap(*w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (pick) {
            QCOMPARE(strip(), QString());
            Tap(*w, Qt::Key_Return);
        }
        QCOMPARE(strip(), Full);
        QCOMPARE(w->workbench().panel().reason(), Full);
        QCOMPARE(messages.beeps, 1);
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(w->workbench().store().entries(), Lines(20));
        QVERIFY(QApplication::focusWidget() != Label(*w, QStringLiteral("lblReason")));
        QVERIFY(!QApplication::activeModalWidget());

        // The next action takes the reason away.
        Tap(*w, Qt::Key_Escape);
        Tap(*w, Qt::Key_F4);
        QCOMPARE(strip(), QString());
    }

    void clipboardCopy() {
        setProgram({Out1On});
        Tap(*w, Qt::Key_F8, Qt::ShiftModifier);
        QCOMPARE(strip(), QStringLiteral("クリップボードにコピーしました。"));
        QVERIFY(messages.shown.isEmpty());
    }

    // A run ends on a line that is no command: the strip names it and its row stays
    // highlighted. An empty line ends a run without a word.
    void runEndsOnUnreadableLine_data() {
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("row");
        QTest::newRow("text that is no command")
            << QStringList{Out1On, QStringLiteral("abc"), Out1On}
            << QStringLiteral("2 行目は命令として読めません。") << 1;
        QTest::newRow("free-time entry from a file")
            << QStringList{Out1On, Out1On, QStringLiteral("時間  自由")}
            << QStringLiteral("3 行目は命令として読めません。") << 2;
        QTest::newRow("empty line") << QStringList{Out1On, QString(), Out1On} << QString() << -1;
    }
    void runEndsOnUnreadableLine() {
        QFETCH(QStringList, program);
        QFETCH(QString, reason);
        QFETCH(int, row);
        VirtualClock clock;
        ScriptedPump pump(clock);
        w->workbench().setTimeSeams(&clock, &pump);
        setProgram(program);
        Tap(*w, Qt::Key_F7);
        QVERIFY(!w->workbench().session().RunActive);
        QCOMPARE(strip(), reason);
        if (row >= 0)
            QCOMPARE(ProgramList(*w)->currentIndex(), row);
        QCOMPARE(w->workbench().store().entries(), program);
    }
};

QTEST_MAIN(tst_reasons)
#include "tst_reasons.moc"
