// My-command calls in virtual time, with the files in a class folder of their own.
#include "interp_helper.h"
#include "model/ProgramFile.h"
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The tail of every my-command error message: each test expects it right after the requested path,
// built as class folder + "/" + name + this text, so even an empty name yields a path that ends in
// a slash.
const QString Missing = QStringLiteral("\r\n\r\nファイルが見つかりません。停止します。");

// A rig whose class folder is a fresh temporary folder.
struct ClassRig : Rig {
    // Rig is built first, then the member folder, so folder.path() already names the fresh
    // temporary folder when the body runs; my-command names resolve in it, and the caller's name
    // appears in the panel title.
    ClassRig() {
        session.DataFolder = folder.path();
        session.CurrentFileName = QStringLiteral("MAIN.zkw");
    }
    // Writes a program file under the class folder. The name is joined as given, so "sub/SUB.zkw"
    // or "../SECRET.zkw" land outside the folder's top level. A failed save is recorded by
    // QVERIFY, which returns only from this helper.
    void write(const QString& name, const QStringList& lines) {
        ProgramStore file;
        file.setEntries(lines);
        QVERIFY(SaveProgramFile(folder.filePath(name), file));
    }
    // Removed with its contents when the rig is destroyed, so each test starts with an empty class
    // folder.
    QTemporaryDir folder;
};

} // namespace

class tst_mycommand : public QObject {
    Q_OBJECT
private slots:
    void callSetsCallerAsideAndBringsItBack();
    void countLoopAroundCallCountsOn();
    void myCommandInsideMyCommand();
    void missingFile();
    void emptyFile();
    void refusedNames_data();
    void refusedNames();
    void linkOutOfClassFolderIsRefused();
    void stopDuringMyCommand();
    void finishMarkInMyCommand();
    void quitDuringMyCommand();
};

// The caller's rows are captured before the run and compared while the my-command runs and again
// after it returns.
void tst_mycommand::callSetsCallerAsideAndBringsItBack() {
    ClassRig rig;
    rig.write(QStringLiteral("SUB.zkw"), {Line::on(2), Line::listedTime(1)});
    rig.load({Line::on(1), Line::my(QStringLiteral("SUB.zkw")), Line::on(3), Line::jump(5)});
    const QStringList callerRows = rig.view.rows().mid(0, 4);

    bool sawMyCommand = false;
    bool sawCallerBack = false;
    rig.pump.onPass = [&] {
        // In my-command mode the title joins both names, the list shows only the two lines of
        // SUB.zkw, and the caller frame keeps the caller's lines, view rows and one jump entry for
        // each of its four lines.
        if (rig.panel.myCommandMode()) {
            sawMyCommand = true;
            QCOMPARE(rig.panel.fileName, QStringLiteral("MAIN.zkw → SUB.zkw"));
            QCOMPARE(rig.view.highlight(), Colour::HighlightMyCommand);
            QCOMPARE(rig.panel.listCount, 2);
            QCOMPARE(rig.view.rowCount(), 2); // no blank row in my-command mode
            QCOMPARE(rig.interp.callerFrame().store,
                     (QStringList{Line::on(1), Line::my(QStringLiteral("SUB.zkw")), Line::on(3),
                                  Line::jump(5)}));
            QCOMPARE(rig.interp.callerFrame().view, callerRows);
            QCOMPARE(rig.interp.callerFrame().jumps.size(), 4);
        } else if (sawMyCommand && !sawCallerBack) {
            // Back in the caller's pause after line 3: its rows as they were, highlight red.
            sawCallerBack = true;
            QCOMPARE(rig.view.rows().mid(0, 4), callerRows);
            QCOMPARE(rig.panel.fileName, QStringLiteral("MAIN.zkw"));
            QCOMPARE(rig.view.highlight(), Colour::HighlightRun);
            QCOMPARE(rig.panel.listCount, 4);
            QCOMPARE(int(rig.interp.lineJumps().size()), 4);
            QVERIFY(rig.interp.callerFrame().store.isEmpty());
        }
    };
    rig.run();
    QVERIFY(sawMyCommand);
    QVERIFY(sawCallerBack);
    // Caller's output 1, the my-command adds 2, its end switches all off, the return puts
    // output 1 back at once, line 3 adds 3, the end switches all off.
    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{1, 3, 0, 1, 5, 0}));
    QCOMPARE(rig.panel.lamps, (std::array<bool, 8>{}));
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
    QVERIFY(!rig.panel.myCommandMode());
    QVERIFY(rig.messages.shown.isEmpty());
}

void tst_mycommand::countLoopAroundCallCountsOn() {
    ClassRig rig;
    rig.write(QStringLiteral("SUB.zkw"), {Line::on(2), Line::count(2, 1), Line::off(2)});
    rig.load({Line::on(1), Line::my(QStringLiteral("SUB.zkw")), Line::count(2, 1)});
    const QString countRow = rig.view.rowText(2);
    int calls = 0;
    bool wasMy = false;
    QList<bool> lampOneAfterReturn;
    rig.pump.onPass = [&] {
        const bool my = rig.panel.myCommandMode();
        // Entering my-command mode counts one call; leaving it samples lamp 1, which must be lit
        // again because the return restores the caller's output word.
        if (my && !wasMy)
            ++calls;
        if (!my && wasMy)
            lampOneAfterReturn << rig.panel.lamps[0];
        wasMy = my;
    };
    rig.run();
    QCOMPARE(calls, 3);
    // The caller's counter went on across the calls: 1, 2, then the run went on.
    QCOMPARE(rig.view.textsOf(2), (QStringList{countRow + QStringLiteral("：1回"),
                                               countRow + QStringLiteral("：2回"), countRow}));
    // The my-command's own count loop ran fully in each call: its line 1 three times a call.
    QCOMPARE(lampOneAfterReturn, (QList<bool>{true, true, true}));
    // The end of the run switches all outputs off.
    QCOMPARE(rig.board.writes.last().value, quint16(0));
}

// A my-command line inside a my-command stops the run with one error message and one panel reset.
// The writes trace as 1 from the caller, 3 once SUB adds output 2, 1 when the caller's word is
// restored, then 0 at the end.
void tst_mycommand::myCommandInsideMyCommand() {
    ClassRig rig;
    rig.write(QStringLiteral("SUB.zkw"), {Line::on(2), Line::my(QStringLiteral("OTHER.zkw"))});
    rig.write(QStringLiteral("OTHER.zkw"), {Line::on(7)});
    rig.load({Line::on(1), Line::my(QStringLiteral("SUB.zkw")), Line::on(3)});
    rig.run();

    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].icon, Messages::Icon::Error);
    QCOMPARE(rig.messages.shown[0].title, QStringLiteral("エラー"));
    QCOMPARE(rig.messages.shown[0].text, QStringLiteral("マイ命令中にマイ命令は使えません。"));
    QCOMPARE(rig.panel.resets, 1);
    // Output 7 and line 3 never ran; the board agrees with the restored word, then all off.
    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{1, 3, 1, 0}));
    QCOMPARE(rig.view.timesSelected(2), 0);
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
    QVERIFY(!rig.panel.myCommandMode());
    QCOMPARE(rig.view.rows(), (QStringList{Line::on(1), Line::my(QStringLiteral("SUB.zkw")),
                                           Line::on(3), QString()}));
}

// A missing file stops the run after output 1: no line after the call runs, the caller's lines
// stay as they were, and no caller frame is left behind.
void tst_mycommand::missingFile() {
    ClassRig rig;
    rig.load({Line::on(1), Line::my(QStringLiteral("NOPE.zkw")), Line::on(3)});
    rig.run();
    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].title, QStringLiteral("エラー"));
    QCOMPARE(rig.messages.shown[0].icon, Messages::Icon::Error);
    QCOMPARE(rig.messages.shown[0].text, rig.folder.path() + QStringLiteral("/NOPE.zkw") + Missing);
    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{1, 0}));
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
    QCOMPARE(rig.view.timesSelected(2), 0);
    QCOMPARE(rig.store.entries(),
             (QStringList{Line::on(1), Line::my(QStringLiteral("NOPE.zkw")), Line::on(3)}));
    QVERIFY(rig.interp.callerFrame().store.isEmpty());
    QVERIFY(!rig.session.RunActive);
}

void tst_mycommand::emptyFile() {
    ClassRig rig;
    rig.write(QStringLiteral("EMPTY.zkw"), {});
    rig.load({Line::on(1), Line::my(QStringLiteral("EMPTY.zkw")), Line::on(3)});
    rig.run();
    QVERIFY(rig.messages.shown.isEmpty());
    // The empty my-command ends at once (outputs off); the caller comes back and goes on.
    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{1, 0, 1, 5, 0}));
    QCOMPARE(rig.view.timesSelected(2), 1);
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
}

// Names that leave the class folder, point into a subfolder, carry a drive or absolute path, or
// are empty.
void tst_mycommand::refusedNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("parent folder") << QStringLiteral("../SECRET.zkw");
    QTest::newRow("two points alone") << QStringLiteral("..");
    QTest::newRow("sub folder") << QStringLiteral("sub/SUB.zkw");
    QTest::newRow("backslash") << QStringLiteral("sub\\SUB.zkw");
    QTest::newRow("drive") << QStringLiteral("C:SUB.zkw");
    QTest::newRow("absolute path") << QStringLiteral("/etc/passwd");
    QTest::newRow("no name") << QString();
}

void tst_mycommand::refusedNames() {
    QFETCH(QString, name);
    ClassRig rig;
    // Each name would find a readable program if it were followed.
    QDir(rig.folder.path()).mkdir(QStringLiteral("sub"));
    rig.write(QStringLiteral("sub/SUB.zkw"), {Line::on(8)});
    rig.write(QStringLiteral("../SECRET.zkw"), {Line::on(8)});
    rig.load({Line::on(1), Line::my(name), Line::on(3)});
    rig.run();
    // This file lies beside the temporary folder rather than in it, so the folder's own cleanup
    // would leave it behind.
    QFile::remove(rig.folder.filePath(QStringLiteral("../SECRET.zkw")));

    QCOMPARE(rig.messages.shown.size(), 1);
    QCOMPARE(rig.messages.shown[0].title, QStringLiteral("エラー"));
    QCOMPARE(rig.messages.shown[0].text, rig.folder.path() + QStringLiteral("/") + name + Missing);
    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{1, 0}));
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
    QVERIFY(!rig.panel.myCommandMode());
}

// A link inside the class folder that points to a program in another folder is refused with the
// same missing-file message, and the caller runs no further than output 1.
void tst_mycommand::linkOutOfClassFolderIsRefused() {
    ClassRig rig;
    QTemporaryDir elsewhere;
    ProgramStore outside;
    outside.setEntries({Line::on(8)});
    QVERIFY(SaveProgramFile(elsewhere.filePath(QStringLiteral("OUT.zkw")), outside));
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("OUT.zkw")),
                        rig.folder.filePath(QStringLiteral("LINK.zkw"))));
    rig.load({Line::on(1), Line::my(QStringLiteral("LINK.zkw"))});
    rig.run();
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.messages.shown[0].text.endsWith(Missing));
    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{1, 0}));
}

void tst_mycommand::stopDuringMyCommand() {
    ClassRig rig;
    rig.write(QStringLiteral("SUB.zkw"), {Line::on(2), Line::listedTime(40)});
    rig.load({Line::on(1), Line::my(QStringLiteral("SUB.zkw")), Line::on(3)});
    bool stopped = false;
    rig.pump.onPass = [&] {
        if (!stopped && rig.interp.countdownEnabled() && rig.pump.elapsed() > 2000) {
            stopped = true;
            rig.requestStop();
        }
    };
    rig.run();
    QVERIFY(stopped);
    QVERIFY(rig.elapsed() < 3000);
    QCOMPARE(rig.view.timesSelected(2), 0);
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
    QCOMPARE(rig.board.writes.last().value, quint16(0));
    QCOMPARE(rig.view.rows(), (QStringList{Line::on(1), Line::my(QStringLiteral("SUB.zkw")),
                                           Line::on(3), QString()}));
}

void tst_mycommand::finishMarkInMyCommand() {
    ClassRig rig;
    rig.write(QStringLiteral("SUB.zkw"), {Line::on(2), QString(), Line::on(4)});
    rig.load({Line::my(QStringLiteral("SUB.zkw")), Line::on(3)});
    bool markInMyCommand = false;
    rig.run();
    for (const auto& w : rig.view.writes)
        markInMyCommand |= w.row == 1 && w.text == QStringLiteral("-- 終了 -- (^o^)/~~");
    QVERIFY(markInMyCommand);
    // Output 4 never came on; the caller went on with its line 2.
    QCOMPARE(rig.board.writtenValues(), (QList<quint16>{2, 0, 0, 4, 0}));
    QCOMPARE(rig.view.timesAdded(EndRow), 1);
}

void tst_mycommand::quitDuringMyCommand() {
    ClassRig rig;
    rig.write(QStringLiteral("SUB.zkw"), {Line::on(2), Line::listedTime(5)});
    rig.load({Line::on(1), Line::my(QStringLiteral("SUB.zkw")), Line::on(3)});
    rig.quitAt(1500);
    rig.run();
    // The application is ended once, from the my-command's step; the caller runs no more.
    QCOMPARE(rig.panel.quits, 1);
    QCOMPARE(rig.view.timesSelected(2), 0);
    QVERIFY(rig.elapsed() < 2000);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_mycommand)
#include "tst_mycommand.moc"
