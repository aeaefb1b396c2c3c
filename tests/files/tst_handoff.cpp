#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "files/FileOperations.h"
#include "files/ToolHandOff.h"
#include "files_helper.h"
#include "model/ProgramView.h"
#include "platform/ProcessRunner.h"
#include "platform/core/InstalledFiles.h"
#include "tests/TestPaths.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace {

using Files = QList<QPair<QString, QByteArray>>;

const QString kMissing = QStringLiteral("が見つかりません。");
const QString kNested = QStringLiteral("の中に、マイ命令があります。");

// The three tools as copies of the stand-in: the transfer and the simulator under their
// bare names, the machine tool under its ".exe" name, so both forms are looked up.
void InstallTools(const QString& folder) {
    for (const QString& name :
         {QStringLiteral("zekotrans"), QStringLiteral("zekomech.exe"), QStringLiteral("zekosim")}) {
        const QString target = QDir(folder).filePath(name);
        QVERIFY(QFile::copy(BuildPath(QStringLiteral("fake_tool")), target));
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

struct HandOff : FilesFixture {
    HandOff(bool withTools = true) {
        QDir(root.path()).mkpath(QStringLiteral("log"));
        log = QDir(root.path()).filePath(QStringLiteral("log"));
        qputenv("ZEKO_FAKE_TOOL_LOG", QFile::encodeName(log));
        qunsetenv("ZEKO_FAKE_TOOL_SLEEP_MS");
        qunsetenv("ZEKO_FAKE_TOOL_DELETE");
        if (withTools)
            InstallTools(main.workbench().session().AppFolder);
        main.workbench().session().StopRequested = false;
    }
    // What the tool saw: its arguments, and the bytes of the file it was given.
    QStringList args(const QString& tool) const {
        const QByteArray raw = ReadBytes(QDir(log).filePath(tool + QStringLiteral(".args")));
        if (raw.isNull())
            return {QStringLiteral("<not run>")};
        return QString::fromLocal8Bit(raw).split(u'\n', Qt::SkipEmptyParts);
    }
    QByteArray copy(const QString& tool) const {
        const QString path = QDir(log).filePath(tool + QStringLiteral(".copy"));
        return QFile::exists(path) ? ReadBytes(path) : QByteArray("<no file given>");
    }
    bool ran(const QString& tool) const {
        return QFile::exists(QDir(log).filePath(tool + QStringLiteral(".args")));
    }
    QString log;
};

QString TransferFailure(const QString& path, const QString& reason) {
    return QStringLiteral("マイ命令ファイル\r\n") + path + QStringLiteral("\r\n") + reason +
           QStringLiteral("\r\n\r\n転送を中止します。");
}

} // namespace

class tst_handoff : public QObject {
    Q_OBJECT

private slots:
    // The transfer file: the store as it stands, my-command lines included; the tool reads
    // their files from the class folder, so that the board calls them as a run does.
    void transfer_data() {
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<Files>("files");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line 2 calls a two-line file")
            << QStringList{"出力  1  ON", "マイ命令  a.zkw", "出力  1  OFF"}
            << Files{{"a.zkw", Cp932("出力  2  ON\r\n時間  1  秒\r\n")}}
            << QStringLiteral("出力  1  ON\r\nマイ命令  a.zkw\r\n出力  1  OFF\r\n");
        QTest::newRow("two different my-commands, one of them twice")
            << QStringList{"マイ命令  a.zkw", "マイ命令  b.zkw", "マイ命令  a.zkw"}
            << Files{{"a.zkw", Cp932("出力  2  ON\r\n")}, {"b.zkw", Cp932("出力  3  ON\r\n")}}
            << QStringLiteral("マイ命令  a.zkw\r\nマイ命令  b.zkw\r\nマイ命令  a.zkw\r\n");
        QTest::newRow("an empty my-command file")
            << QStringList{"マイ命令  a.zkw"} << Files{{"a.zkw", QByteArray()}}
            << QStringLiteral("マイ命令  a.zkw\r\n");
        QTest::newRow("no my-command: the store as it stands")
            << QStringList{"出力  1  ON", "", "飛べ  1 行へ"} << Files{}
            << QStringLiteral("出力  1  ON\r\n\r\n飛べ  1 行へ\r\n");
    }
    void transfer() {
        QFETCH(QStringList, program);
        QFETCH(Files, files);
        QFETCH(QString, expected);
        HandOff f;
        for (const auto& [name, bytes] : files)
            WriteBytes(f.dataPath(name), bytes);
        f.main.workbench().store().setEntries(program);

        f.main.workbench().files().TransferProgram();

        QCOMPARE(f.args(QStringLiteral("zekotrans")),
                 QStringList{QDir::toNativeSeparators(f.appPath(QStringLiteral("~zkotra.tmp")))});
        QCOMPARE(f.copy(QStringLiteral("zekotrans")), Cp932(expected));
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(!QFile::exists(f.appPath(QStringLiteral("~zkotra.tmp"))));
        QVERIFY(f.main.isEnabled());
        QVERIFY(f.main.workbench().session().StopRequested); // the panel was reset
        QCOMPARE(f.main.workbench().store().entries(),
                 program); // the editor's program is not touched
    }

    // A refused transfer: exactly one message, no file, no tool, the panel reset.
    void transferRefused_data() {
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<Files>("files");
        QTest::addColumn<QString>("failingName");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << QStringList{"出力  1  ON", "マイ命令  nofile.zkw"}
                                      << Files{} << "nofile.zkw" << kMissing;
        QTest::newRow("second name missing, first fine")
            << QStringList{"マイ命令  a.zkw", "マイ命令  b.zkw"}
            << Files{{"a.zkw", Cp932("出力  2  ON\r\n")}} << "b.zkw" << kMissing;
        QTest::newRow("my-command inside, even in a ';' line")
            << QStringList{"マイ命令  a.zkw"}
            << Files{{"a.zkw", Cp932("出力  2  ON\r\n;マイ命令  b.zkw\r\n")}} << "a.zkw" << kNested;
        QTest::newRow("nested found before a later missing name")
            << QStringList{"マイ命令  a.zkw", "マイ命令  nofile.zkw"}
            << Files{{"a.zkw", Cp932("マイ命令  c.zkw\r\n")}} << "a.zkw" << kNested;
        // Names that reach outside the class folder are refused even when the file exists.
        QTest::newRow("parent folder")
            << QStringList{"マイ命令  ../outside.zkw"} << Files{} << "../outside.zkw" << kMissing;
        QTest::newRow("sub-folder")
            << QStringList{"マイ命令  sub/inner.zkw"} << Files{} << "sub/inner.zkw" << kMissing;
        QTest::newRow("nothing after the word")
            << QStringList{"マイ命令  "} << Files{} << "" << kMissing;
    }
    void transferRefused() {
        QFETCH(QStringList, program);
        QFETCH(Files, files);
        QFETCH(QString, failingName);
        QFETCH(QString, reason);
        HandOff f;
        for (const auto& [name, bytes] : files)
            WriteBytes(f.dataPath(name), bytes);
        // Real files behind the names that leave the folder.
        WriteBytes(QDir(f.main.workbench().session().AppFolder).filePath("outside.zkw"),
                   Cp932("出力  1  ON\r\n"));
        QDir(f.main.workbench().session().DataFolder).mkpath("sub");
        WriteBytes(f.dataPath("sub/inner.zkw"), Cp932("出力  1  ON\r\n"));
        f.main.workbench().store().setEntries(program);

        f.main.workbench().files().TransferProgram();

        QCOMPARE(f.messages.shown.size(), 1);
        const auto& shown = f.messages.shown.first();
        QCOMPARE(shown.icon, Messages::Icon::Error);
        QCOMPARE(shown.text,
                 TransferFailure(QDir::toNativeSeparators(f.main.workbench().session().DataFolder) +
                                     QDir::separator() + failingName,
                                 reason));
        QVERIFY(!f.ran(QStringLiteral("zekotrans")));
        QVERIFY(!QFile::exists(f.appPath(QStringLiteral("~zkotra.tmp"))));
        QVERIFY(f.main.workbench().session().StopRequested);
        QVERIFY(f.main.isEnabled());
    }

    void transferOfEmptyProgram() {
        HandOff f;
        f.main.workbench().store().clear();
        f.main.workbench().files().TransferProgram();
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown.first().icon, Messages::Icon::Error);
        QCOMPARE(f.messages.shown.first().text, QStringLiteral("プログラムを記入してください。"));
        QVERIFY(!f.ran(QStringLiteral("zekotrans")));
        QVERIFY(f.main.workbench().session().StopRequested);
    }

    // The machine tool and the simulator get the store as it stands, an empty one as 0 bytes.
    void machineAndSimulator_data() {
        QTest::addColumn<bool>("machine");
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QByteArray>("expected");
        const QStringList withCall{"出力  1  ON", "マイ命令  a.zkw"};
        const QByteArray withCallBytes = Cp932("出力  1  ON\r\nマイ命令  a.zkw\r\n");
        QTest::newRow("machine, my-command unchanged") << true << withCall << withCallBytes;
        QTest::newRow("machine, empty program") << true << QStringList{} << QByteArray("");
        QTest::newRow("simulator, my-command unchanged") << false << withCall << withCallBytes;
        QTest::newRow("simulator, empty program") << false << QStringList{} << QByteArray("");
    }
    void machineAndSimulator() {
        QFETCH(bool, machine);
        QFETCH(QStringList, program);
        QFETCH(QByteArray, expected);
        HandOff f;
        f.main.workbench().store().setEntries(program);
        const QString tool = machine ? QStringLiteral("zekomech") : QStringLiteral("zekosim");
        const QString temp =
            f.appPath(machine ? QStringLiteral("~zkomech.tmp") : QStringLiteral("~zkosig.tmp"));
        machine ? f.main.workbench().files().RunMachineTool()
                : f.main.workbench().files().RunSimulationTool();

        QCOMPARE(f.args(tool), QStringList{QDir::toNativeSeparators(temp)});
        QCOMPARE(f.copy(tool), expected);
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(!QFile::exists(temp));
        QVERIFY(f.main.isEnabled());
        QVERIFY(f.main.workbench().session().StopRequested);
    }

    // While the tool runs: the window is disabled, events still run, the file is there.
    // Afterwards the window is enabled and the file gone, also when the tool deleted it.
    void windowDuringAndAfterTheTool_data() {
        QTest::addColumn<bool>("toolDeletesFile");
        QTest::newRow("tool leaves the file") << false;
        QTest::newRow("tool deletes the file") << true;
    }
    void windowDuringAndAfterTheTool() {
        QFETCH(bool, toolDeletesFile);
        HandOff f;
        qputenv("ZEKO_FAKE_TOOL_SLEEP_MS", "300");
        if (toolDeletesFile)
            qputenv("ZEKO_FAKE_TOOL_DELETE", "1");
        f.main.workbench().store().setEntries({QStringLiteral("出力  1  ON")});
        const QString temp = f.appPath(QStringLiteral("~zkosig.tmp"));
        bool timerRan = false, enabledMeanwhile = true, fileMeanwhile = false;
        QTimer::singleShot(100, [&] {
            timerRan = true;
            enabledMeanwhile = f.main.isEnabled();
            fileMeanwhile = QFile::exists(temp);
        });

        f.main.workbench().files().RunSimulationTool();
        qunsetenv("ZEKO_FAKE_TOOL_SLEEP_MS");
        qunsetenv("ZEKO_FAKE_TOOL_DELETE");

        QVERIFY(timerRan);
        QVERIFY(!enabledMeanwhile);
        QVERIFY(fileMeanwhile);
        QVERIFY2(f.pump.passes >= 3,
                 qPrintable(QString::number(f.pump.passes))); // passes, not one long wait
        QVERIFY(f.main.isEnabled());
        QVERIFY(!QFile::exists(temp));
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(f.main.workbench().session().StopRequested);
    }

    // Through the dispatcher: afterwards the first caption page and every button idle.
    void handOffThroughTheDispatcher() {
        HandOff f;
        f.main.workbench().store().setEntries({QStringLiteral("出力  1  ON")});
        f.main.workbench().editor().DoFunction(13);
        QVERIFY(f.ran(QStringLiteral("zekomech")));
        QVERIFY(f.main.isEnabled());
        QCOMPARE(FunctionButton(f.main, 3)->text(), QStringLiteral("飛べ"));
        for (int i = 0; i < 10; ++i)
            QCOMPARE(f.main.workbench().panel().buttonColour(i),
                     i < 5 ? Colour::ButtonIdleCyan : Colour::ButtonIdleYellow);
        QVERIFY(!QFile::exists(f.appPath(QStringLiteral("~zkomech.tmp"))));
    }

    // A temporary file that cannot be written: said so, no tool, the panel reset.
    void temporaryFileNotWritten_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("program");
        QTest::newRow("transfer with a my-command")
            << 11 << "~zkotra.tmp"
            << "zekotrans" << QStringList{"マイ命令  a.zkw"};
        QTest::newRow("transfer without") << 11 << "~zkotra.tmp"
                                          << "zekotrans" << QStringList{"出力  1  ON"};
        QTest::newRow("machine") << 13 << "~zkomech.tmp"
                                 << "zekomech" << QStringList{"出力  1  ON"};
    }
    void temporaryFileNotWritten() {
        QFETCH(int, code);
        QFETCH(QString, temp);
        QFETCH(QString, tool);
        QFETCH(QStringList, program);
        HandOff f;
        WriteBytes(f.dataPath("a.zkw"), Cp932("出力  2  ON\r\n"));
        QVERIFY(QDir(f.main.workbench().session().AppFolder)
                    .mkdir(temp)); // a folder in the file's place
        f.main.workbench().store().setEntries(program);
        f.main.workbench().editor().DoFunction(code);

        QVERIFY(!f.ran(tool));
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown.first().icon, Messages::Icon::Error);
        QCOMPARE(f.messages.shown.first().title, QStringLiteral("エラー"));
        QCOMPARE(f.messages.shown.first().text,
                 QDir::toNativeSeparators(f.appPath(temp)) +
                     QStringLiteral("\r\n\r\n一時ファイルを書き込めませんでした。"));
        QVERIFY(f.main.isEnabled());
        QVERIFY(f.main.workbench().session().StopRequested);
    }

    // A tool that cannot be found: its menu item and page-2 button are disabled from the
    // start, its key still leads to a message a pupil understands, and once the tool is there
    // the opening menu offers it again. The window looks for the tools when it first shows,
    // which the fixture does: PATH holds no tool from then on, so that a tool this computer
    // has (an installed package, a build folder on PATH) cannot enable the items.
    void missingTool() {
        QTemporaryDir noTools;
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(noTools.path()));
        const auto restorePath = qScopeGuard([&savedPath] { qputenv("PATH", savedPath); });
        HandOff f(false);
        QApplication::setActiveWindow(&f.main);
        QVERIFY(QTest::qWaitForWindowActive(&f.main));
        for (int code : {11, 13, 18})
            QVERIFY(!MenuAction(f.main, QStringLiteral("mnuTool%1").arg(code))->isEnabled());
        // The first page's buttons stay; on the second page the three tools' buttons go grey.
        QVERIFY(FunctionButton(f.main, 1)->isEnabled());
        f.main.workbench().editor().SetFunctionCaptions(PanelModel::SecondPage);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(FunctionButton(f.main, i)->isEnabled(), i != 1 && i != 3 && i != 8);
        f.main.workbench().editor().SetFunctionCaptions(PanelModel::FirstPage);

        f.main.workbench().store().setEntries({QStringLiteral("出力  1  ON")});
        QTest::keyClick(f.main.windowHandle(), Qt::Key_F4, Qt::ShiftModifier);
        QTRY_COMPARE(f.messages.shown.size(), 1);
        const auto& shown = f.messages.shown.first();
        QCOMPARE(shown.icon, Messages::Icon::Error);
        QCOMPARE(shown.title, QStringLiteral("エラー"));
        QCOMPARE(shown.text,
                 QStringLiteral("この機能はこのパソコンでは使えません。先生に聞いてください。\r\n"
                                "zekomech"));
        QVERIFY(!QFile::exists(f.appPath(QStringLiteral("~zkomech.tmp"))));
        QVERIFY(f.main.isEnabled());
        QVERIFY(f.main.workbench().session().StopRequested);

        InstallTools(f.main.workbench().session().AppFolder);
        emit Menu(f.main, QStringLiteral("mnuRun"))->aboutToShow();
        for (int code : {11, 13, 18})
            QVERIFY(MenuAction(f.main, QStringLiteral("mnuTool%1").arg(code))->isEnabled());
    }

    // AppFolder first, then PATH; both the ".exe" name and the bare one.
    void findTool() {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("app");
        QDir(dir.path()).mkpath("bin");
        const QString app = dir.filePath("app") + QDir::separator();
        const QString bin = dir.filePath("bin");
        const QString savedPath = qEnvironmentVariable("PATH");
        qputenv("PATH", QFile::encodeName(bin));
        auto install = [](const QString& path) {
            QVERIFY(QFile::copy(BuildPath(QStringLiteral("fake_tool")), path));
            QFile(path).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        };
        QCOMPARE(FindTool(app, "zekosim.exe"), QString());
        install(bin + "/zekosim");
        QCOMPARE(FindTool(app, "zekosim.exe"), bin + "/zekosim");
        install(app + "zekosim");
        QCOMPARE(FindTool(app, "zekosim.exe"), app + "zekosim");
        install(app + "zekosim.exe");
        QCOMPARE(FindTool(app, "zekosim.exe"), app + "zekosim.exe");
        // A file that cannot be run is passed over.
        WriteBytes(app + "zekomech.exe", "MZ");
        QCOMPARE(FindTool(app, "zekomech.exe"), QString());
        qputenv("PATH", savedPath.toLocal8Bit());
    }
};

QTEST_MAIN(tst_handoff)
#include "tst_handoff.moc"
