// Start-up without windows of our own: the short start-up's name, the application folder, the
// machine type and its ports, the quit question, and the single-instance guard.
#include "interpreter/Session.h"
#include "platform/InstanceGuard.h"
#include "platform/core/InstalledFiles.h"
#include "platform/core/Messages.h"
#include "shell/MachineType.h"
#include "shell/Quit.h"
#include "shell/StartUp.h"
#include "tests/TestPaths.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Writes the bytes exactly as given, with no text-mode conversion, so the "\r\n" endings the
// callers pass reach the file unchanged; the file closes when f leaves scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name without the suffix, which reads them with QFETCH.
class tst_startup : public QObject {
    Q_OBJECT
private slots:
    void shortStartUpByName_data();
    void shortStartUpByName();
    void trailingSeparator();
    void appFolderWritableOrFallback();
    void firmwareBesideTheProgramOrInstalled();
    void machineTable_data();
    void machineTable();
    void functionKeysAskedOnlyWhenNeeded();
    void machineOption_data();
    void machineOption();
    void unknownMachineShowsErrorAndKeepsPorts();
    void quitQuestion_data();
    void quitQuestion();
    void secondCopyEndsAndRaisesOnlyOnMatchingTitle();
    void guardIsFreeAgainAfterRelease();
    void guardHearsOnlyWholeShortLines();
    void realSecondCopyEndsQuietly();
    void helpOnTheTerminal();
};

void tst_startup::shortStartUpByName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shortStartUp");
    // Only the last path component counts, without a trailing ".exe" and in any case: "zekowin2"
    // fails, so it is a whole-name match, and a folder named zekowin does not make "zeko" a short
    // start-up.
    QTest::newRow("lower") << "zekowin" << true;
    QTest::newRow("mixed with .exe") << "ZekoWin.exe" << true;
    QTest::newRow("upper in a folder") << "/opt/zeko/ZEKOWIN" << true;
    QTest::newRow("the program itself") << "zeko" << false;
    QTest::newRow("longer name") << "zekowin2" << false;
    QTest::newRow("folder named zekowin") << "/zekowin/zeko" << false;
}

void tst_startup::shortStartUpByName() {
    QFETCH(QString, path);
    QFETCH(bool, shortStartUp);
    QCOMPARE(RunsUnderProjectName(path), shortStartUp);
}

void tst_startup::trailingSeparator() {
    const QString sep = QDir::separator();
    QCOMPARE(WithTrailingSeparator(QStringLiteral("/opt/zeko")), QStringLiteral("/opt/zeko") + sep);
    // A folder at the root already ends in the separator and gets no second one.
    QCOMPARE(WithTrailingSeparator(sep), sep);
    // A path that already ends in the separator is returned as it is, so the call can be repeated
    // without the path growing.
    QCOMPARE(WithTrailingSeparator(QStringLiteral("/opt/zeko/")), QStringLiteral("/opt/zeko/"));
}

void tst_startup::appFolderWritableOrFallback() {
    QTemporaryDir root;
    QDir dir(root.path());
    dir.mkpath(QStringLiteral("exe/data"));
    writeFile(dir.filePath(QStringLiteral("exe/data/REI1.zkw")), "a\r\n");
    writeFile(dir.filePath(QStringLiteral("exe/data/REI2.zkw")), "b\r\n");
    // mine.zkw stands for a pupil's own file; the fallback is expected to receive only REI1.zkw
    // and REI2.zkw, not this one.
    writeFile(dir.filePath(QStringLiteral("exe/data/mine.zkw")), "c\r\n");
    writeFile(dir.filePath(QStringLiteral("exe/zeko.hlp")), "help");
    const QString exe = dir.filePath(QStringLiteral("exe"));
    const QString fallback = dir.filePath(QStringLiteral("user"));

    // A writable folder with the program's data is the application folder; nothing is copied.
    QCOMPARE(ResolveAppFolder(exe, fallback, ShippedDataFolder(exe), FolderIsWritable),
             exe + QDir::separator());
    // When the program's folder is usable, the per-user folder is not even created.
    QVERIFY(!QFileInfo::exists(fallback));

    // Not writable: the per-user folder stands in, stocked with the samples and the help only.
    const auto readOnly = [](const QString&) { return false; };
    // Here exe itself is passed as the shipped-data folder, and readOnly replaces the writability
    // check, so the per-user folder is chosen.
    QCOMPARE(ResolveAppFolder(exe, fallback, exe, readOnly), fallback + QDir::separator());
    // mine.zkw is missing from this list, so a file in exe/data is not copied merely because it
    // lies there.
    QCOMPARE(QDir(fallback + QStringLiteral("/data")).entryList(QDir::Files),
             QStringList({QStringLiteral("REI1.zkw"), QStringLiteral("REI2.zkw")}));
    QVERIFY(QFileInfo::exists(fallback + QStringLiteral("/zeko.hlp")));

    // The next start finds the data folder there and leaves the pupil's changes alone.
    QFile::remove(fallback + QStringLiteral("/data/REI1.zkw"));
    // The result is not needed here. The check below shows that, once a data folder exists in the
    // per-user folder, a later start does not copy the samples again.
    ResolveAppFolder(exe, fallback, exe, readOnly);
    QVERIFY(!QFileInfo::exists(fallback + QStringLiteral("/data/REI1.zkw")));

    // An installed program: the data lies in share/zeko, apart from bin.
    dir.mkpath(QStringLiteral("prefix/bin"));
    dir.mkpath(QStringLiteral("prefix/share/zeko/data"));
    const QString bin = dir.filePath(QStringLiteral("prefix/bin"));
    // Comparing two QDir objects rather than two strings lets the paths differ in form, for
    // example by a trailing separator, while still naming the same folder.
    QCOMPARE(QDir(ShippedDataFolder(bin)), QDir(dir.filePath(QStringLiteral("prefix/share/zeko"))));
    // bin is writable but has no data beside it, so the per-user folder is chosen; that folder
    // already exists from the steps above.
    QCOMPARE(ResolveAppFolder(bin, fallback, ShippedDataFolder(bin), FolderIsWritable),
             fallback + QDir::separator());
}

// zekotrans finds the firmware of a build beside itself, that of an installed copy in
// share/zeko; one beside the program comes first.
void tst_startup::firmwareBesideTheProgramOrInstalled() {
    QTemporaryDir root;
    QDir dir(root.path());
    dir.mkpath(QStringLiteral("prefix/bin"));
    dir.mkpath(QStringLiteral("prefix/share/zeko"));
    const QString bin = dir.filePath(QStringLiteral("prefix/bin"));
    // With no firmware file in either place, the answer is an empty string.
    QCOMPARE(FirmwareHex(bin), QString());
    const QString installed = dir.filePath(QStringLiteral("prefix/share/zeko/zekoboard.hex"));
    writeFile(installed, ":00000001FF\n");
    QCOMPARE(FirmwareHex(bin), installed);
    writeFile(bin + QStringLiteral("/zekoboard.hex"), ":00000001FF\n");
    // Now both files exist, and the one beside the program wins over the one in share/zeko.
    QCOMPARE(FirmwareHex(bin), bin + QStringLiteral("/zekoboard.hex"));
}

void tst_startup::machineTable_data() {
    QTest::addColumn<int>("subtype");
    QTest::addColumn<int>("functionKeys");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("outputPort");
    QTest::addColumn<int>("inputPort");
    // Columns: the subtype, the function-key count, the machine type, and the output and input
    // ports for that type. Type 1 uses ports 888/889, type 2 uses 64/66, and 0 means the machine
    // is not recognised.
    QTest::newRow("subtype 0") << 0 << 0 << 1 << 888 << 889;
    QTest::newRow("subtype 2") << 2 << 0 << 1 << 888 << 889;
    QTest::newRow("subtype 4") << 4 << 10 << 1 << 888 << 889;
    QTest::newRow("0x0D01") << 0x0D01 << 12 << 2 << 64 << 66;
    QTest::newRow("0x0D04") << 0x0D04 << 0 << 2 << 64 << 66;
    QTest::newRow("0x0D02 is no PC-98 code") << 0x0D02 << 0 << 0 << 0 << 0;
    // Subtype 7 is decided by the key count: 12 keys give type 1, 10 give type 2, and 15 give 0.
    QTest::newRow("7 with 12 keys") << 7 << 12 << 1 << 888 << 889;
    QTest::newRow("7 with 10 keys") << 7 << 10 << 2 << 64 << 66;
    QTest::newRow("7 with 15 keys") << 7 << 15 << 0 << 0 << 0;
    QTest::newRow("5 with 12 keys") << 5 << 12 << 1 << 888 << 889;
    QTest::newRow("negative with 0 keys") << -1 << 0 << 0 << 0 << 0;
}

void tst_startup::machineTable() {
    QFETCH(int, subtype);
    QFETCH(int, functionKeys);
    QFETCH(int, type);
    QFETCH(int, outputPort);
    QFETCH(int, inputPort);
    QCOMPARE(MachineTypeFor(subtype, functionKeys), type);

    Session s;
    // The ports start at 1 and 2, which no row expects, so matching ports afterwards show that the
    // call wrote them.
    s.OutputPort = 1;
    s.InputPort = 2;
    RecordingMessages m;
    // The call succeeds exactly when the type is known.
    QCOMPARE(SelectPortsForMachine(type, s, m), type != 0);
    // For type 0 the ports are not checked here; unknownMachineShowsErrorAndKeepsPorts checks that
    // they stay as they were.
    if (type != 0) {
        QCOMPARE(int(s.OutputPort), outputPort);
        QCOMPARE(int(s.InputPort), inputPort);
        QVERIFY(m.shown.isEmpty());
    }
}

void tst_startup::functionKeysAskedOnlyWhenNeeded() {
    // A subtype that decides asks nothing more; "10" is asked afresh after the test for 12.
    QList<int> asked;
    // Builds a fake query that records every index asked and answers index 1 with the subtype and
    // any other index with the key count.
    auto query = [&](int subtype, int keys) {
        // subtype and keys are captured by value because query's parameters end when it returns,
        // while the returned lambda is used afterwards.
        return [&asked, subtype, keys](int index) {
            asked << index;
            return index == 1 ? subtype : keys;
        };
    };
    QCOMPARE(DetectMachineType(query(3, 10)), 1);
    QCOMPARE(asked, QList<int>({1}));
    asked.clear();
    // Subtype 9 with 10 keys: index 1 is asked, then index 2 for the test against 12 keys, then
    // index 2 again for 10, which gives type 2.
    QCOMPARE(DetectMachineType(query(9, 10)), 2);
    QCOMPARE(asked, QList<int>({1, 2, 2}));
}

void tst_startup::machineOption_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("type");
    // With no option the type is 1. "pc98" and "PC-98" both name type 2, "at" names type 1, and an
    // unknown name gives 0.
    QTest::newRow("no option") << QStringList{"zeko"} << 1;
    QTest::newRow("pc98") << QStringList{"zeko", "--machine=pc98"} << 2;
    QTest::newRow("PC-98") << QStringList{"zeko", "--machine=PC-98"} << 2;
    QTest::newRow("at") << QStringList{"zeko", "--machine=at"} << 1;
    QTest::newRow("unknown") << QStringList{"zeko", "--machine=vax"} << 0;
}

void tst_startup::machineOption() {
    QFETCH(QStringList, arguments);
    QFETCH(int, type);
    // Settings in a file of the test's own, so the user's store plays no part.
    QTemporaryDir dir;
    // Points user-scope native settings at the temporary folder, so ConfiguredMachine reads
    // nothing stored by earlier runs.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString machine = ConfiguredMachine(arguments);
    // KeyboardTypeFor answers DetectMachineType's queries from the configured machine name.
    QCOMPARE(DetectMachineType([&](int i) { return KeyboardTypeFor(machine, i); }), type);
}

void tst_startup::unknownMachineShowsErrorAndKeepsPorts() {
    Session s;
    s.OutputPort = 7;
    s.InputPort = 8;
    RecordingMessages m;
    // MachineTypeFor(7, 15) gives 0, as the table's "7 with 15 keys" row shows.
    QVERIFY(!SelectPortsForMachine(MachineTypeFor(7, 15), s, m));
    QCOMPARE(m.shown.size(), 1);
    QCOMPARE(m.shown[0].icon, Messages::Icon::Error);
    QCOMPARE(m.shown[0].title, QStringLiteral("エラー"));
    QCOMPARE(m.shown[0].text, QStringLiteral("機種が判別できないので起動できません。"));
    // A failed selection leaves both ports at the values they had before.
    QCOMPARE(int(s.OutputPort), 7);
    QCOMPARE(int(s.InputPort), 8);
}

void tst_startup::quitQuestion_data() {
    QTest::addColumn<bool>("shortStartUp");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("stops");
    QTest::newRow("No keeps a run")
        << false << true << int(Messages::Answer::No) << false << true << 0;
    QTest::newRow("Yes stops a run")
        << false << true << int(Messages::Answer::Yes) << true << true << 1;
    QTest::newRow("Yes when idle")
        << false << false << int(Messages::Answer::Yes) << true << true << 0;
    QTest::newRow("short start-up asks nothing")
        << true << true << int(Messages::Answer::No) << true << false << 0;
}

void tst_startup::quitQuestion() {
    QFETCH(bool, shortStartUp);
    QFETCH(bool, running);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, asked);
    QFETCH(int, stops);
    Session s;
    s.RunActive = running;
    RecordingMessages m;
    m.answers << Messages::Answer(answer);
    int stopped = 0;
    // The lambda stands for stopping the run; the counter shows that it is called only when a run
    // is active and Yes is given.
    QCOMPARE(AskToQuit(s, m, shortStartUp, [&] { ++stopped; }), closes);
    QCOMPARE(stopped, stops);
    QCOMPARE(m.shown.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(m.shown[0].icon, Messages::Icon::Question);
        QCOMPARE(m.shown[0].title, QStringLiteral("ゼコ君"));
        QCOMPARE(m.shown[0].text, QStringLiteral("ゼコ君を終了しますか？"));
        QVERIFY(m.shown[0].question);
    }
    // Only a confirmed question sets the flags; the short start-up leaves them to the unload.
    const bool confirmed = closes && !shortStartUp;
    QCOMPARE(s.QuitRequested, confirmed);
    QCOMPARE(s.StopRequested, confirmed);
}

void tst_startup::secondCopyEndsAndRaisesOnlyOnMatchingTitle() {
    // The process id in the name keeps test runs that happen at the same time from sharing one
    // guard.
    const QString name = QStringLiteral("ZekoTest-%1").arg(QCoreApplication::applicationPid());
    InstanceGuard first(name);
    QVERIFY(first.tryAcquire());
    QStringList requests;
    QWidget* raised = nullptr;
    first.onActivationRequest = [&](const QString& text) {
        requests << text;
        // ActivatePreviousInstance returns the widget it raised, or null when no window title
        // holds the text.
        raised = ActivatePreviousInstance(text);
    };

    QWidget window;
    window.setWindowTitle(QStringLiteral("ゼコ君 Version 4.41 "));
    // Starting minimized lets the test see whether an activation restored the window.
    window.showMinimized();
    QVERIFY(window.isMinimized());

    const QString search = QStringLiteral("ゼコ君 for Windows 95/98");
    InstanceGuard second(name);
    QVERIFY(!second.tryAcquire());
    // The request is only sent here; the first guard's handler runs later in the event loop, so
    // the check waits for it with QTRY_COMPARE.
    QVERIFY(second.askFirstCopyToActivate(search));
    QTRY_COMPARE(requests.size(), 1);
    QCOMPARE(requests[0], search);
    // The title does not hold the text yet: the first copy stays where it is.
    QVERIFY(!raised);
    QVERIFY(window.isMinimized());

    // The new title contains the searched text, so the next request finds this window and restores
    // it.
    window.setWindowTitle(QStringLiteral("ゼコ君 for Windows 95/98 - 3組"));
    InstanceGuard third(name);
    QVERIFY(!third.tryAcquire());
    QVERIFY(third.askFirstCopyToActivate(search));
    QTRY_COMPARE(requests.size(), 2);
    QCOMPARE(raised, &window);
    QVERIFY(!window.isMinimized());
}

void tst_startup::guardIsFreeAgainAfterRelease() {
    const QString name =
        QStringLiteral("ZekoTestRelease-%1").arg(QCoreApplication::applicationPid());
    InstanceGuard a(name);
    QVERIFY(a.tryAcquire());
    InstanceGuard b(name);
    QVERIFY(!b.tryAcquire());
    // Releasing gives up ownership without destroying a, so b can take the name over at once.
    a.release();
    QVERIFY(!a.isOwner());
    QVERIFY(b.tryAcquire());
    // Requests now reach the new holder.
    QString got;
    b.onActivationRequest = [&](const QString& text) { got = text; };
    // a is no longer the owner but can still ask, now as a client of b.
    QVERIFY(a.askFirstCopyToActivate(QStringLiteral("x")));
    QTRY_COMPARE(got, QStringLiteral("x"));
}

void tst_startup::guardHearsOnlyWholeShortLines() {
    const QString name = QStringLiteral("ZekoTestLines-%1").arg(QCoreApplication::applicationPid());
    InstanceGuard first(name);
    QVERIFY(first.tryAcquire());
    QStringList requests;
    first.onActivationRequest = [&](const QString& text) { requests << text; };
    // Only the owner may reach the socket.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(first.socketPath()).constData(), &info), 0);
    // Only the permission bits are kept by the mask, and they must allow read and write to the
    // owner alone.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));

    // Raw requests: one broken off before its line ends, one far too long.
    const auto send = [&](const QByteArray& bytes) {
        // A raw client that bypasses InstanceGuard, so that malformed requests can be sent.
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(first.socketPath());
        // address was zero-filled, so the copied path stays terminated as long as it is shorter
        // than sun_path.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // MSG_NOSIGNAL prevents a closed peer from raising SIGPIPE, which would end the test
        // process.
        QCOMPARE(::send(s, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL),
                 ssize_t(bytes.size()));
        ::close(s);
    };
    send("no end of line");
    // 8000 bytes before the line end: a request far longer than a short line.
    send(QByteArray(8000, 'x') + '\n');
    // A proper request after them is still heard, and it is the only one.
    InstanceGuard second(name);
    QVERIFY(second.askFirstCopyToActivate(QStringLiteral("ゼコ君")));
    QTRY_COMPARE(requests, QStringList{QStringLiteral("ゼコ君")});
    // After the proper request arrives, a short wait gives any late handling of the raw sends the
    // chance to show up as an extra entry.
    QTest::qWait(50);
    QCOMPARE(requests, QStringList{QStringLiteral("ゼコ君")});
}

void tst_startup::realSecondCopyEndsQuietly() {
    // The program itself: a first copy waits at its class dialog, a second one ends at once.
    const QString bin = BuildPath();
    if (!QFileInfo::exists(bin + QStringLiteral("/zekowin")))
        QSKIP("the program is not built");
    QTemporaryDir sandbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the first copy start its windows without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With XDG_RUNTIME_DIR removed and TMPDIR set to the sandbox, the lock is then looked for
    // inside the sandbox.
    env.insert(QStringLiteral("TMPDIR"), sandbox.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("ZEKO_CONFIRM_CLASS"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(bin + QStringLiteral("/zekowin"), {});
    QVERIFY(first.waitForStarted());
    const QString lock = sandbox.filePath(QStringLiteral("Zeko_Object-%1.lock").arg(::getuid()));
    // The lock file is the sign that the first copy holds the guard; the test waits up to 20
    // seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock), 20000);

    QProcess second;
    second.setProcessEnvironment(env);
    // The second copy is started as zeko, which RunsUnderProjectName does not count as a short
    // start-up.
    second.start(bin + QStringLiteral("/zeko"), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // It says why it ends, on the terminal.
    QVERIFY(QString::fromUtf8(second.readAllStandardError())
                .contains(QStringLiteral("ゼコ君はもう起動しています。")));
    // The first copy must still be running, since the second one only ends itself. It is then
    // killed because it waits at its dialog.
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

// "zeko --help" prints the options and the timing rule on the terminal and ends, with no
// display at all.
void tst_startup::helpOnTheTerminal() {
    const QString bin = BuildPath(QStringLiteral("zeko"));
    if (!QFileInfo::exists(bin))
        QSKIP("the program is not built");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, the help is shown to need no display at all.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Both spellings of the option must give the same output.
    for (const char* option : {"--help", "-h"}) {
        QProcess help;
        help.setProcessEnvironment(env);
        help.start(bin, {QString::fromLatin1(option)});
        QVERIFY(help.waitForFinished(10000));
        QCOMPARE(help.exitCode(), 0);
        const QString out = QString::fromUtf8(help.readAllStandardOutput());
        QVERIFY2(out.startsWith(QStringLiteral("使い方: zeko")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("--board=<ボード>")));
        QVERIFY(out.contains(QStringLiteral("--machine=<機種>")));
        // The line on timing must appear word for word.
        QVERIFY(out.contains(
            QStringLiteral("1 行 0.12 秒、時間の行は ＋待ち時間、入力の行は 0.19 秒")));
    }
}

// QTEST_MAIN is used here, not the GUI-less form, because the tests create QWidget windows.
QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
