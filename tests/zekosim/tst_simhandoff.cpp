// The real hand-off: Shift+F9 in the main window starts the built simulator on the temporary
// file, with the class folder in its environment, and waits for it with the window disabled.
#include "editor/Workbench.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "shell/ClassFolders.h"
#include "shell/frmMain.h"
#include "sim_helper.h"
#include "tests/TestPaths.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

class tst_simhandoff : public QObject {
    Q_OBJECT

private slots:
    void shiftF9RunsTheSimulator() {
        QTemporaryDir root;
        // The application folder is the user's own data folder, as for an installed copy:
        // the tool takes a class folder handed to it only there or beside itself.
        QDir(root.path()).mkpath(QStringLiteral("user data/zeko/zeko"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("user data"))));
        RecordingMessages messages;
        SimulatedBoard board;
        frmMain main(&messages, &board);
        const QString app =
            root.filePath(QStringLiteral("user data/zeko/zeko")) + QDir::separator();
        main.workbench().session().AppFolder = app;
        // The class folder as the class choice makes it.
        const ClassFolderResult classFolder = ChooseClassFolder(app, 1);
        QVERIFY(classFolder.ok);
        main.workbench().session().DataFolder = classFolder.dataFolder;
        // The built tool in the application folder, where the hand-off looks first.
        QVERIFY(QFile::link(BuildPath(QStringLiteral("zekosim")), app + QStringLiteral("zekosim")));
        // The my-command lies only in the class folder: the tool finds it through the
        // environment, not beside the temporary file.
        WriteProgram(main.workbench().session().DataFolder + QStringLiteral("/sub.zkw"),
                     {Line::on(3), Line::time(1)});
        main.workbench().store().setEntries(
            {Line::on(4), Line::my(QStringLiteral("sub.zkw")), Line::off(4)});
        // The simulator runs the program once and closes, writing down what the lights did.
        const QString trace = root.filePath(QStringLiteral("trace.txt"));
        qputenv("ZEKOSIM_RUN_AND_CLOSE", "1");
        qputenv("ZEKOSIM_TRACE", QFile::encodeName(trace));

        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        const QString temp = app + QStringLiteral("~zkosig.tmp");
        bool looked = false, enabledMeanwhile = true, fileMeanwhile = false;
        QTimer::singleShot(300, [&] {
            looked = true;
            enabledMeanwhile = main.isEnabled();
            fileMeanwhile = QFile::exists(temp);
        });

        QTest::keyPress(main.windowHandle(), Qt::Key_F9, Qt::ShiftModifier);
        QTest::keyRelease(main.windowHandle(), Qt::Key_F9, Qt::ShiftModifier);
        qunsetenv("ZEKOSIM_RUN_AND_CLOSE");
        qunsetenv("ZEKOSIM_TRACE");
        qunsetenv("XDG_DATA_HOME");

        QVERIFY(looked);
        QVERIFY(!enabledMeanwhile);
        QVERIFY(fileMeanwhile);
        QVERIFY(main.isEnabled());
        QVERIFY(!QFile::exists(temp));
        QCOMPARE(messages.shown.size(), 0);

        QFile f(trace);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QStringList words;
        for (const QString& line : lines)
            if (line.contains(QStringLiteral(" 信号 ")))
                words.append(line.section(QLatin1Char(' '), 2, 2, QString::SectionSkipEmpty));
        // Line 1, the my-command's lines, its end, the caller's lights back, line 3, the end.
        QCOMPARE(words, QStringList({"00010000", "00110000", "00000000", "00010000", "00000000"}));
        QCOMPARE(lines.value(lines.size() - 1).left(9), QStringLiteral("結果 問題なし ("));
    }
};

QTEST_MAIN(tst_simhandoff)
#include "tst_simhandoff.moc"
