// The classroom console as a program of its own, and the settings that name the server
// and the sender.
// Every test uses its own class, so retained states do not leak between tests.
#include "network/net/NetworkSettings.h"
#include "tests/TestPaths.h"
#include "tests/network/classroom_helper.h"

using namespace ClassProtocol;

class tst_classroomconsole : public ClassroomTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void consoleProgram();
    void consoleProgramRefusesWrongPassword();
    void consoleProgramSaysWhatIsWrong_data();
    void consoleProgramSaysWhatIsWrong();
    void settingsNameTheServerAndTheSender();
    void settingsAreRead_data();
    void settingsAreRead();
};

void tst_classroomconsole::consoleProgram() {
    Pupil p = pupil(0);
    QProcess process;
    // Merging stdout and stderr into one channel lets the final readAll check both for the relay
    // message and for the password.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(BuildPath(QStringLiteral("tools/zeko-classroom")),
                  {"--console", "--class", "0", "--host", broker_.host(), "--port",
                   QString::number(broker_.port()), "--user", broker_.teacher(), "--password-file",
                   broker_.passwordFile(), "--folder", dir_.filePath("received0"), "--description",
                   "コンソール"});
    QVERIFY(process.waitForStarted());
    // The pupil of class 0 must first see the announcement made from the --description text with
    // code 220, then 621, before any console command is typed; 20 s leaves room for the process to
    // start and connect.
    QTRY_COMPARE_WITH_TIMEOUT(p.codes(), QStringList({"220 コンソール", "621"}), 20000);
    process.write("help\nopen\n");
    // Of the two commands only "open" changes what the pupil hears, so exactly one new code, 620,
    // follows.
    QTRY_COMPARE(p.codes().size(), 3);
    QCOMPARE(p.codes().last(), QStringLiteral("620"));
    process.write("quit\n");
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    // Once the console has quit, the pupil's last code is 999.
    QTRY_COMPARE(p.codes().last(), QStringLiteral("999"));
    const QByteArray output = process.readAll();
    QVERIFY(output.contains("relay on"));
    // The password read from the file must not appear anywhere in the merged output.
    QVERIFY(!output.contains(broker_.password()));
}

// With a password file the broker rejects, the process must end by itself with exit code 1, and it
// must not repeat the file's text.
void tst_classroomconsole::consoleProgramRefusesWrongPassword() {
    const QString wrong = dir_.filePath(QStringLiteral("wrong.pw"));
    QFile f(wrong);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not the password\n");
    f.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(BuildPath(QStringLiteral("tools/zeko-classroom")),
                  {"--console", "--class", "1", "--host", broker_.host(), "--port",
                   QString::number(broker_.port()), "--user", broker_.teacher(), "--password-file",
                   wrong});
    // Nothing is written to its input, so only the refused login can end the process within 10 s.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(!process.readAll().contains("not the password"));
}

void tst_classroomconsole::consoleProgramSaysWhatIsWrong_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("exitCode"); // -1: still running, ended by the test
    // Listening on port 0 lets the system pick a free port; closing it at once leaves a port
    // number nothing listens on, for the "no server" row.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString closedPort = QString::number(probe.serverPort());
    probe.close();
    QTest::newRow("no server")
        << QStringList{"--class", "2", "--port", closedPort}
        << QStringLiteral("サーバ 127.0.0.1:%1 に接続できません（再試行中）").arg(closedPort) << -1;
    QTest::newRow("help") << QStringList{"--help"} << QStringLiteral("オプション:") << 0;
    QTest::newRow("unknown option") << QStringList{"--class", "2", "--colour"}
                                    << QStringLiteral("オプションが正しくありません") << 2;
    // The test function already passes the broker's password file, and this row's file comes after
    // it; the expected error shows that the later file is the one read.
    QTest::newRow("no password file")
        << QStringList{"--class", "2", "--password-file", "/nonexistent/pw"}
        << QStringLiteral("パスワードのファイルを読めません。") << 2;
}

// Said in Japanese and at once (within 5 s): a server that does not answer, bad options,
// files that cannot be read.
void tst_classroomconsole::consoleProgramSaysWhatIsWrong() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QFETCH(int, exitCode);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The fixed arguments come first and each row's arguments are appended, so a row can add
    // options or repeat one.
    process.start(
        BuildPath(QStringLiteral("tools/zeko-classroom")),
        QStringList{"--console", "--host", "127.0.0.1", "--password-file", broker_.passwordFile()} +
            arguments);
    QVERIFY(process.waitForStarted());
    QByteArray output;
    // readAll drains the buffer, so each poll appends to output; without += the text read in
    // earlier polls would be lost before the message is complete.
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += process.readAll(), QString::fromUtf8(output).contains(said)), 5000);
    // The "no server" row keeps retrying; closing its input must end it with exit code 0.
    if (exitCode < 0) {
        process.closeWriteChannel(); // the end of input ends it
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
    } else {
        // The process may already have ended when the message appears, and waitForFinished on a
        // process that is not running returns false, so the state is checked first.
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), exitCode);
    }
}

// No server is set on the client, so the host, port, user name and class password come from the
// shared "zeko" settings; the program received by class 13 must carry "じろう" as its first field.
void tst_classroomconsole::settingsNameTheServerAndTheSender() {
    auto teacher = console(13, {}, 6, true);
    Pupil receiver = pupil(13);
    {
        // The block ends the QSettings object, which writes the values out before the client reads
        // them.
        QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
        settings.setValue(QStringLiteral("network/ip_address"), broker_.host());
        settings.setValue(QStringLiteral("network/port"), QString::number(broker_.port()));
        settings.setValue(QStringLiteral("network/user_name"), QStringLiteral("じろう"));
        settings.setValue(QStringLiteral("network/class_password"),
                          QString::fromUtf8(broker_.classPassword()));
    }
    MqttNetworkClient fromSettings;
    fromSettings.setClassNumber(13);
    QSignalSpy connected(&fromSettings.session(), &MqttSession::connected);
    fromSettings.Connect();
    QVERIFY(connected.wait(5000));
    fromSettings.SendProgram({QStringLiteral("終了")});
    QTRY_COMPARE(receiver.programs->size(), 1);
    QCOMPARE(receiver.programs->at(0).at(0).toString(), QStringLiteral("じろう"));

    // A port that is no port leaves the client quietly alone.
    {
        QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
        // "18a3" is not a number, so, as settingsAreRead also expects, the port reads as none and
        // Connect does not start the session.
        settings.setValue(QStringLiteral("network/port"), QStringLiteral("18a3"));
    }
    MqttNetworkClient badPort;
    badPort.Connect();
    QVERIFY(!badPort.session().isRunning());
}

// The network section as the client and the dialog read it: spaces around a value go, and a
// port that is no port (1 to 65535) reads as none.
void tst_classroomconsole::settingsAreRead_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("readServer");
    QTest::addColumn<int>("readPort");
    QTest::addColumn<QString>("readName");
    QTest::newRow("plain") << "10.0.0.5"
                           << "1883"
                           << "はなこ"
                           << "10.0.0.5" << 1883 << "はなこ";
    QTest::newRow("spaces") << " host "
                            << " 8883 "
                            << " たろう "
                            << "host" << 8883 << "たろう";
    // Port 0, port 65536 and a port that is not a number all read as 0, the same as no port at
    // all.
    QTest::newRow("port 0") << "h"
                            << "0"
                            << ""
                            << "h" << 0 << "";
    QTest::newRow("port 65536") << "h"
                                << "65536"
                                << ""
                                << "h" << 0 << "";
    QTest::newRow("port no number") << "h"
                                    << "18a3"
                                    << ""
                                    << "h" << 0 << "";
    // No key is written for this row, so it tests missing keys rather than empty strings.
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << ""
                                 << "" << 0 << "";
}

void tst_classroomconsole::settingsAreRead() {
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, name);
    QTemporaryDir dir;
    // A private INI file in a temporary directory keeps each row apart from the shared settings
    // used in the test above.
    QSettings settings(dir.filePath(QStringLiteral("zeko.ini")), QSettings::IniFormat);
    const QStringList values{server, port, name};
    const QStringList keys{NetworkSettings::ServerKey, NetworkSettings::PortKey,
                           NetworkSettings::UserNameKey};
    // Empty values are skipped rather than stored as empty strings.
    for (int i = 0; i < keys.size(); ++i)
        if (!values[i].isEmpty())
            settings.setValue(keys[i], values[i]);
    const NetworkSettings read = NetworkSettings::fromSettings(settings);
    QTEST(read.server, "readServer");
    QTEST(read.port, "readPort");
    QTEST(read.userName, "readName");
    // No password key has been written yet; once one is, a fresh read reports it.
    QVERIFY(!read.hasClassPassword);
    settings.setValue(NetworkSettings::PasswordKey, QStringLiteral("himitsu"));
    QVERIFY(NetworkSettings::fromSettings(settings).hasClassPassword);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, whose event loop the QTRY macros, signal spies and
// QProcess rely on.
QTEST_GUILESS_MAIN(tst_classroomconsole)
#include "tst_classroomconsole.moc"
