// The classroom network end to end against a real Mosquitto broker set up with the shipped
// configuration: pupils' clients, the classroom console, and clients that break the rules.
// Every test uses its own class, so retained states do not leak between tests.
#include "broker_helper.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/ProgramArchive.h"
#include "tests/TestPupil.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace ClassProtocol;

Q_DECLARE_METATYPE(SendOutcome)

namespace {

using Pupil = TestPupil;

} // namespace

class tst_classroom : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void serverStateReachesPupils();
    void consoleVanishingEndsTheServer();
    void relayReachesTheOtherPupils();
    void consoleKeepsEveryProgram();
    void pupilCannotSpeakForTheServer();
    void malformedMessagesAreIgnored_data();
    void malformedMessagesAreIgnored();
    void consoleProgram();
    void consoleProgramRefusesWrongPassword();
    void consoleProgramSaysWhatIsWrong_data();
    void consoleProgramSaysWhatIsWrong();
    void settingsNameTheServerAndTheSender();
    void retriesWithGrowingDelay_data();
    void retriesWithGrowingDelay();
    void reconnectAfterBrokerRestart();
    void strangersAreRefused();
    void classLoginWritesOnlyItsOwnTopics_data();
    void classLoginWritesOnlyItsOwnTopics();
    void floodStaysBounded();
    void consoleRestartLosesNothing();
    void pupilsGoneUnheardLeaveTheList();
    void presenceIsOnePerConnection();
    void sendOutcomes_data();
    void sendOutcomes();
    void sendOutcomesWithoutTheServer();

private:
    Pupil pupil(int classNumber, const QString& name = QStringLiteral("pupil"));
    std::unique_ptr<ClassroomConsole> console(int classNumber, const QString& description = {},
                                              int programsPerMinute = 6);
    void publishAndWait(MqttSession& session, const QString& topic, const QByteArray& payload,
                        bool retain = false);

    TestBroker broker_;
    QTemporaryDir dir_;
};

void tst_classroom::initTestCase() {
    // The pupils' settings live in the test's own folder, not in the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
}

Pupil tst_classroom::pupil(int classNumber, const QString& name) {
    return StartPupil(broker_.host(), broker_.port(), classNumber, broker_.classPassword(), name);
}

std::unique_ptr<ClassroomConsole>
tst_classroom::console(int classNumber, const QString& description, int programsPerMinute) {
    return StartConsole(broker_, dir_.filePath(QStringLiteral("received%1").arg(classNumber)),
                        classNumber, description, programsPerMinute);
}

// Returns once the broker has taken the message (its acknowledgement came back), so that
// whatever the broker does with it is done before the next message of another client.
void tst_classroom::publishAndWait(MqttSession& session, const QString& topic,
                                   const QByteArray& payload, bool retain) {
    QSignalSpy published(&session, &MqttSession::published);
    const int id = session.publish(topic, payload, retain);
    QVERIFY(id >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(published.begin(), published.end(),
                    [id](const QList<QVariant>& args) { return args.at(0).toInt() == id; }),
        5000);
}

void tst_classroom::serverStateReachesPupils() {
    Pupil early = pupil(1);
    auto teacher = console(1, QStringLiteral("理科室のサーバ"));
    QTRY_COMPARE(early.codes(), QStringList({"220 理科室のサーバ", "621"}));
    teacher->execute(QStringLiteral("open"));
    QTRY_COMPARE(early.codes().size(), 3);
    QCOMPARE(early.codes().last(), QStringLiteral("620"));

    // A pupil who comes later learns the state from the retained messages.
    Pupil late = pupil(1);
    QTRY_COMPARE(late.codes(), QStringList({"220 理科室のサーバ", "620"}));

    teacher->execute(QStringLiteral("announce 音楽室"));
    teacher->execute(QStringLiteral("close"));
    QTRY_COMPARE(early.codes(),
                 QStringList({"220 理科室のサーバ", "621", "620", "220 音楽室", "621"}));

    // A clean end says 999 once: the broker must not take it for a lost console and
    // publish the will as well.
    auto watcher = StartSession(broker_, 1);
    QSignalSpy heard(watcher.get(), &MqttSession::messageArrived);
    watcher->setSubscriptions({Topic(1, Channel::Server)});
    QTRY_COMPARE(heard.size(), 1); // the retained 220
    QVERIFY(!teacher->execute(QStringLiteral("quit")));
    QTRY_COMPARE(early.codes().last(), QStringLiteral("999"));
    QTRY_COMPARE(late.codes().last(), QStringLiteral("999"));
    QTest::qWait(300);
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard.at(1).at(1).toByteArray(), EncodeServerStatus(ServerEnded));

    // After the end a newcomer hears nothing: no running server, no open network.
    Pupil after = pupil(1);
    QTest::qWait(300);
    QCOMPARE(after.codes(), QStringList());
    QCOMPARE(early.programs->size() + late.programs->size(), 0);
}

void tst_classroom::consoleVanishingEndsTheServer() {
    Pupil p = pupil(2);
    auto teacher = console(2, QStringLiteral("A"));
    QTRY_COMPARE(p.codes(), QStringList({"220 A", "621"}));
    teacher.reset(); // gone without a word: the broker publishes the console's will
    QTRY_COMPARE(p.codes(), QStringList({"220 A", "621", "999"}));
}

void tst_classroom::relayReachesTheOtherPupils() {
    auto teacher = console(3);
    Pupil taro = pupil(3, QStringLiteral("たろう"));
    Pupil hanako = pupil(3, QStringLiteral("はなこ"));
    Pupil otherClass = pupil(4);
    const QStringList lines{QStringLiteral("出力  3  ON"), QStringLiteral("時間  1 秒"),
                            QStringLiteral("終了")};

    taro.client->SendProgram(lines);
    QTRY_COMPARE(hanako.programs->size(), 1);
    QCOMPARE(hanako.programs->at(0).at(0).toString(), QStringLiteral("たろう"));
    QCOMPARE(hanako.programs->at(0).at(1).toString(), QString());
    QCOMPARE(hanako.programs->at(0).at(2).toStringList(), lines);
    QTRY_COMPARE(teacher->savedCount(), 1);

    // With the relay off the console still keeps the program but hands it to nobody; the
    // teacher's own program sent afterwards is the first to arrive.
    teacher->execute(QStringLiteral("relay off"));
    hanako.client->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_COMPARE(teacher->savedCount(), 2);
    const QString file = dir_.filePath(QStringLiteral("teacher.zkw"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QStringEncoder cp932("cp932");
        f.write(cp932.encode(QStringLiteral("出力  8  ON\r\n終了\r\n")));
    }
    teacher->execute(QStringLiteral("send %1 よく見てね").arg(file));
    QTRY_COMPARE(taro.programs->size(), 1);
    QTRY_COMPARE(hanako.programs->size(), 2);
    for (const QList<QVariant>& got : {taro.programs->at(0), hanako.programs->at(1)}) {
        QCOMPARE(got.at(0).toString(), QStringLiteral("先生"));
        QCOMPARE(got.at(1).toString(), QStringLiteral("よく見てね"));
        QCOMPARE(got.at(2).toStringList(),
                 QStringList({QStringLiteral("出力  8  ON"), QStringLiteral("終了")}));
    }
    // Nobody got their own program back, and the other class heard nothing.
    QCOMPARE(taro.programs->size(), 1);
    QCOMPARE(otherClass.programs->size(), 0);
    QCOMPARE(teacher->relayedCount(), 1);
}

void tst_classroom::consoleKeepsEveryProgram() {
    auto teacher = console(5, {}, 100);
    std::vector<Pupil> pupils;
    for (int i = 0; i < 3; ++i)
        pupils.push_back(pupil(5, QStringLiteral("同じ名前")));
    // A malformed hand-in among the programs costs nothing.
    auto rogue = StartSession(broker_, 5, QStringLiteral("rogue"));
    publishAndWait(*rogue, PupilTopic(5, Channel::Inbox, QStringLiteral("rogue")), "{\"from\":");
    QSet<QString> expected;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3; ++i) {
            const QString line = QStringLiteral("出力  %1  ON ; %2").arg(i + 1).arg(round);
            pupils[size_t(i)].client->SendProgram({line});
            expected.insert(line + "\r\n");
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(teacher->savedCount(), 30, 10000);
    const QDir folder(dir_.filePath(QStringLiteral("received5")));
    const QStringList files = folder.entryList({QStringLiteral("*.zkw")}, QDir::Files);
    QCOMPARE(files.size(), 30);
    QSet<QString> contents;
    for (const QString& name : files) {
        QVERIFY(name.contains(QStringLiteral("同じ名前")));
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringDecoder cp932("cp932");
        contents.insert(cp932.decode(f.readAll()));
    }
    QCOMPARE(contents, expected);
}

void tst_classroom::pupilCannotSpeakForTheServer() {
    auto teacher = console(6, QStringLiteral("本物"));
    Pupil victim = pupil(6);
    QTRY_COMPARE(victim.codes(), QStringList({"220 本物", "621"}));
    auto rogue = StartSession(broker_, 6);
    publishAndWait(*rogue, Topic(6, Channel::Network), EncodeNetworkStatus(true));
    publishAndWait(*rogue, Topic(6, Channel::Server), EncodeServerStatus(ServerEnded));
    publishAndWait(
        *rogue, Topic(6, Channel::Programs),
        EncodeProgram({QStringLiteral("先生"), QString(), {QStringLiteral("終了")}, {}}));
    // The teacher's word that follows is the only one that arrives.
    teacher->execute(QStringLiteral("announce 本物2"));
    QTRY_COMPARE(victim.codes(), QStringList({"220 本物", "621", "220 本物2"}));
    QCOMPARE(victim.programs->size(), 0);
    // Nor can a pupil read what others hand in.
    Pupil spy = pupil(6);
    QSignalSpy spied(&spy.client->session(), &MqttSession::messageArrived);
    spy.client->session().setSubscriptions({PupilTopic(6, Channel::Inbox, QStringLiteral("#"))});
    victim.client->SendProgram({QStringLiteral("終了")});
    QTRY_COMPARE(teacher->savedCount(), 1);
    QTest::qWait(200);
    for (const QList<QVariant>& m : spied)
        QVERIFY(!m.at(0).toString().startsWith(Topic(6, Channel::Inbox)));

    // Nor push the console off by taking its session's name: the name the console had before
    // is not its name, and the name it has is kept for the next start, not guessed.
    const QString id = teacher->session().clientId();
    QVERIFY(id.startsWith(QStringLiteral("zeko-console-06-")));
    QVERIFY(id.size() > 30);
    ClassroomConsole::Options sameClass;
    sameClass.classNumber = 6;
    QCOMPARE(ClassroomConsole(sameClass).session().clientId(), id);
    QSignalSpy lost(&teacher->session(), &MqttSession::disconnected);
    auto impostor = StartSession(broker_, 6, QStringLiteral("zeko-console-06"));
    QVERIFY(impostor->isConnected());
    QTest::qWait(300);
    QCOMPARE(lost.size(), 0);
}

void tst_classroom::malformedMessagesAreIgnored_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("payload");
    const int server = int(Channel::Server), network = int(Channel::Network),
              programs = int(Channel::Programs);
    QTest::newRow("server: not JSON") << server << QByteArray("{\"code\":999");
    QTest::newRow("server: code as text") << server << QByteArray(R"({"code":"999"})");
    QTest::newRow("server: network code") << server << QByteArray(R"({"code":621})");
    QTest::newRow("network: server code") << network << QByteArray(R"({"code":999})");
    QTest::newRow("network: array") << network << QByteArray(R"([620])");
    QTest::newRow("network: binary") << network << QByteArray("\x00\xff\xfe{", 4);
    QTest::newRow("programs: lines missing")
        << programs << QByteArray(R"({"from":"a","comment":""})");
    QTest::newRow("programs: line a number")
        << programs << QByteArray(R"({"from":"a","comment":"","lines":[1]})");
    QTest::newRow("programs: deep nesting") << programs << QByteArray(5000, '[');
    QTest::newRow("programs: oversize")
        << programs
        << "{\"from\":\"a\",\"comment\":\"\",\"lines\":[\"" + QByteArray(270000, 'x') + "\"]}";
}

void tst_classroom::malformedMessagesAreIgnored() {
    QFETCH(int, channel);
    QFETCH(QByteArray, payload);
    static int classNumber = 7;
    const int n = classNumber++ % 16; // a fresh class for every row, as far as they go
    Pupil p = pupil(n);
    auto teacher = StartSession(broker_, -1);
    publishAndWait(*teacher, Topic(n, Channel::Network), EncodeNetworkStatus(false));
    QTRY_COMPARE(p.codes().size(), 1);
    publishAndWait(*teacher, Topic(n, static_cast<Channel>(channel)), payload);
    publishAndWait(*teacher, Topic(n, Channel::Network), EncodeNetworkStatus(true));
    QTRY_COMPARE(p.codes(), QStringList({"621", "620"}));
    QCOMPARE(p.programs->size(), 0);
    QVERIFY(p.client->isConnected());
    QVERIFY(teacher->isConnected());
}

void tst_classroom::consoleProgram() {
    Pupil p = pupil(0);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ZEKO_BINARY_DIR "/tools/zeko-classroom"),
                  {"--console", "--class", "0", "--host", broker_.host(), "--port",
                   QString::number(broker_.port()), "--user", broker_.teacher(), "--password-file",
                   broker_.passwordFile(), "--folder", dir_.filePath("received0"), "--description",
                   "コンソール"});
    QVERIFY(process.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(p.codes(), QStringList({"220 コンソール", "621"}), 5000);
    process.write("help\nopen\n");
    QTRY_COMPARE(p.codes().size(), 3);
    QCOMPARE(p.codes().last(), QStringLiteral("620"));
    process.write("quit\n");
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    QTRY_COMPARE(p.codes().last(), QStringLiteral("999"));
    const QByteArray output = process.readAll();
    QVERIFY(output.contains("relay on"));
    QVERIFY(!output.contains(broker_.password()));
}

void tst_classroom::consoleProgramRefusesWrongPassword() {
    const QString wrong = dir_.filePath(QStringLiteral("wrong.pw"));
    QFile f(wrong);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not the password\n");
    f.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ZEKO_BINARY_DIR "/tools/zeko-classroom"),
                  {"--console", "--class", "1", "--host", broker_.host(), "--port",
                   QString::number(broker_.port()), "--user", broker_.teacher(), "--password-file",
                   wrong});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(!process.readAll().contains("not the password"));
}

void tst_classroom::consoleProgramSaysWhatIsWrong_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("exitCode"); // -1: still running, ended by the test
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
    QTest::newRow("no password file")
        << QStringList{"--class", "2", "--password-file", "/nonexistent/pw"}
        << QStringLiteral("パスワードのファイルを読めません。") << 2;
}

// Said in Japanese and at once (within 5 s): a server that does not answer, bad options,
// files that cannot be read.
void tst_classroom::consoleProgramSaysWhatIsWrong() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QFETCH(int, exitCode);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        QStringLiteral(ZEKO_BINARY_DIR "/tools/zeko-classroom"),
        QStringList{"--console", "--host", "127.0.0.1", "--password-file", broker_.passwordFile()} +
            arguments);
    QVERIFY(process.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT(
        (output += process.readAll(), QString::fromUtf8(output).contains(said)), 5000);
    if (exitCode < 0) {
        process.closeWriteChannel(); // the end of input ends it
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 0);
    } else {
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), exitCode);
    }
}

void tst_classroom::settingsNameTheServerAndTheSender() {
    auto teacher = console(13);
    Pupil receiver = pupil(13);
    {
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
        settings.setValue(QStringLiteral("network/port"), QStringLiteral("18a3"));
    }
    MqttNetworkClient badPort;
    badPort.Connect();
    QVERIFY(!badPort.session().isRunning());
}

void tst_classroom::retriesWithGrowingDelay_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("nobody listens") << false;
    QTest::newRow("a server that never answers") << true;
}

void tst_classroom::retriesWithGrowingDelay() {
    QFETCH(bool, silent);
    // A silent server takes the connection and never answers the login.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();
    if (!silent)
        server.close();
    MqttNetworkClient client;
    client.setServer(broker_.host(), port);
    client.session().setRetryDelays(20, 160);
    client.session().setConnectTimeout(100);
    QSignalSpy retries(&client.session(), &MqttSession::retryScheduled);
    client.Connect();
    QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 6, 10000);
    QList<int> delays;
    for (int i = 0; i < 6; ++i)
        delays.append(retries.at(i).at(0).toInt());
    QCOMPARE(delays, QList<int>({20, 40, 80, 160, 160, 160}));
    QVERIFY(!client.isConnected());
}

void tst_classroom::reconnectAfterBrokerRestart() {
    auto teacher = console(15, QStringLiteral("再起動"));
    teacher->execute(QStringLiteral("open"));
    Pupil a = pupil(15, QStringLiteral("a"));
    Pupil b = pupil(15, QStringLiteral("b"));
    QTRY_COMPARE(b.codes(), QStringList({"220 再起動", "620"}));
    QSignalSpy lost(&a.client->session(), &MqttSession::disconnected);
    broker_.stop();
    QTRY_COMPARE(lost.size(), 1);
    QVERIFY(!teacher->session().isConnected());
    // Retrying against no broker goes on in the background, with the event loop free.
    QSignalSpy retries(&a.client->session(), &MqttSession::retryScheduled);
    QTRY_VERIFY(retries.size() >= 2);
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
    QTRY_VERIFY_WITH_TIMEOUT(a.client->isConnected() && b.client->isConnected() &&
                                 teacher->session().isConnected(),
                             10000);
    a.client->SendProgram({QStringLiteral("出力  2  ON")});
    QTRY_COMPARE(b.programs->size(), 1);
    QCOMPARE(b.programs->at(0).at(2).toStringList(), QStringList{QStringLiteral("出力  2  ON")});
    // The broker forgot everything; the console said it all again.
    Pupil late = pupil(15);
    QTRY_COMPARE(late.codes(), QStringList({"220 再起動", "620"}));
}

// Nobody without the class password gets in: no login, a wrong password, a pupil's
// password tried as the teacher.
void tst_classroom::strangersAreRefused() {
    struct Stranger {
        QString user;
        QByteArray password;
    };
    for (const Stranger& s : {Stranger{{}, {}}, Stranger{ClassLogin(3), "guess"},
                              Stranger{broker_.teacher(), broker_.classPassword()}}) {
        MqttSession session;
        session.setServer(broker_.host(), broker_.port());
        session.setCredentials(s.user, s.password);
        session.setRetryDelays(100, 1000);
        QSignalSpy refused(&session, &MqttSession::refused);
        session.start();
        QVERIFY(refused.wait(5000));
        QVERIFY(refused.at(0).at(0).toInt() == 4 || refused.at(0).at(0).toInt() == 5);
        QVERIFY(!session.isConnected());
        // Nothing published before the refusal gets through either.
        QCOMPARE(session.publish(PupilTopic(3, Channel::Inbox, QStringLiteral("x")), "{}", false),
                 -1);
        session.stop(0);
    }
}

void tst_classroom::classLoginWritesOnlyItsOwnTopics_data() {
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own inbox") << "zeko/class/03/inbox/me" << true;
    QTest::newRow("own presence") << "zeko/class/03/pupils/me" << true;
    QTest::newRow("another class's inbox") << "zeko/class/04/inbox/me" << false;
    QTest::newRow("another class's presence") << "zeko/class/04/pupils/me" << false;
    QTest::newRow("another connection's inbox") << "zeko/class/03/inbox/you" << false;
    QTest::newRow("below its inbox") << "zeko/class/03/inbox/me/x" << false;
    QTest::newRow("the class inbox itself") << "zeko/class/03/inbox" << false;
    QTest::newRow("the server") << "zeko/class/03/server" << false;
    QTest::newRow("the network") << "zeko/class/03/network" << false;
    QTest::newRow("the programs") << "zeko/class/03/programs" << false;
}

// The teacher hears everything; a marker on the pupil's own inbox, sent afterwards, shows
// that whatever was let through has arrived.
void tst_classroom::classLoginWritesOnlyItsOwnTopics() {
    QFETCH(QString, topic);
    QFETCH(bool, allowed);
    auto watcher = StartSession(broker_, -1);
    QSignalSpy heard(watcher.get(), &MqttSession::messageArrived);
    watcher->setSubscriptions({QStringLiteral("zeko/class/#")});
    QTest::qWait(200);
    auto pupil = StartSession(broker_, 3, QStringLiteral("me"));
    pupil->publish(topic, "probe", false);
    pupil->publish(QStringLiteral("zeko/class/03/inbox/me"), "marker", false);
    QTRY_VERIFY(std::any_of(heard.begin(), heard.end(), [](const QList<QVariant>& m) {
        return m.at(1).toByteArray() == "marker";
    }));
    const bool arrived = std::any_of(heard.begin(), heard.end(), [&](const QList<QVariant>& m) {
        return m.at(0).toString() == topic && m.at(1).toByteArray() == "probe";
    });
    QCOMPARE(arrived, allowed);
}

// One connection sends a thousand programs in a burst: the console keeps the first few and
// drops the rest with one line, and a real hand-in from another pupil still arrives.
void tst_classroom::floodStaysBounded() {
    auto teacher = console(12, {}, 6);
    QStringList said;
    connect(teacher.get(), &ClassroomConsole::output, this,
            [&](const QString& line) { said.append(line); });
    Pupil honest = pupil(12, QStringLiteral("まじめ"));
    Pupil listener = pupil(12);
    auto rogue = StartSession(broker_, 12, QStringLiteral("flood"));
    const QByteArray program =
        EncodeProgram({QStringLiteral("あらし"), QString(), {QStringLiteral("終了")}, {}});
    for (int i = 0; i < 1000; ++i)
        rogue->publish(PupilTopic(12, Channel::Inbox, QStringLiteral("flood")), program, false);
    QVERIFY(rogue->drain(20000));
    honest.client->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_COMPARE_WITH_TIMEOUT(teacher->savedCount(), 7, 10000);
    QTest::qWait(500);
    QCOMPARE(teacher->savedCount(), 7);
    const QStringList files =
        QDir(dir_.filePath(QStringLiteral("received12"))).entryList({"*.zkw"}, QDir::Files);
    QCOMPARE(files.size(), 7);
    QCOMPARE(files.filter(QStringLiteral("まじめ")).size(), 1);
    QCOMPARE(said.filter(QStringLiteral("flood")).size(), 1);
    // The class got the few that were kept, not the flood. The broker writes its state after
    // every change, a thousand times here, so the relay may lag behind the console.
    QTRY_COMPARE_WITH_TIMEOUT(listener.programs->size(), 7, 20000);
}

// Programs handed in while the console is away reach it when it comes back. Until then the
// pupil hears that they have not reached the teacher; the receipts say so once they have.
void tst_classroom::consoleRestartLosesNothing() {
    auto teacher = console(9);
    Pupil p = pupil(9, QStringLiteral("るす"));
    p.client->setReceiptTimeout(500);
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    p.client->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_COMPARE(teacher->savedCount(), 1);
    QTRY_COMPARE(outcomes.size(), 1);
    teacher.reset(); // the console dies
    for (int i = 2; i <= 4; ++i)
        p.client->SendProgram({QStringLiteral("出力  %1  ON").arg(i)});
    QTRY_COMPARE(outcomes.size(), 4);
    QCOMPARE(p.client->undelivered(), 3);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(outcomes.at(i).at(0).value<SendOutcome>(),
                 i == 0 ? SendOutcome::Sent : SendOutcome::Undelivered);
    teacher = console(9);
    QTRY_COMPARE(teacher->savedCount(), 3);
    QTRY_COMPARE(outcomes.size(), 7);
    for (int i = 4; i < 7; ++i)
        QCOMPARE(outcomes.at(i).at(0).value<SendOutcome>(), SendOutcome::Sent);
    QCOMPARE(p.client->undelivered(), 0);
    // The broker's queued copies and the pupil's second sends are kept once each.
    QTest::qWait(300);
    QCOMPARE(teacher->savedCount(), 3);
    QSet<QString> kept;
    const QDir folder(dir_.filePath(QStringLiteral("received9")));
    QCOMPARE(folder.entryList({"*.zkw"}, QDir::Files).size(), 4);
    for (const QString& name : folder.entryList({"*.zkw"}, QDir::Files)) {
        QStringList lines;
        QString error;
        QVERIFY(ReadProgramLines(folder.filePath(name), &lines, &error));
        kept.insert(lines.join(u'|'));
    }
    QCOMPARE(kept, QSet<QString>({"出力  1  ON", "出力  2  ON", "出力  3  ON", "出力  4  ON"}));
}

// A pupil that left while the broker was down: the broker still keeps its presence, and
// nobody will clear it. The console's roll call after connecting finds it silent and takes it
// off the list and off the broker; a pupil that is there answers and stays.
void tst_classroom::pupilsGoneUnheardLeaveTheList() {
    const QString ghostTopic = PupilTopic(12, Channel::Pupils, QStringLiteral("ghost"));
    {
        auto ghost = StartSession(broker_, 12, QStringLiteral("ghost"));
        publishAndWait(*ghost, ghostTopic,
                       EncodePresence({QStringLiteral("おばけ"), 1767225600000}), true);
        ghost->stop(); // a clean end with no will: as if the broker had lost it
    }
    Pupil taro = pupil(12, QStringLiteral("たろう"));
    auto teacher =
        StartConsole(broker_, dir_.filePath(QStringLiteral("received12")), 12, QString(), 6, 1000);
    // The console lists the ghost first, from the broker's copy, whenever that comes.
    bool ghostListed = false;
    const auto seeList = [&] {
        ghostListed |= teacher->pupils().contains(QStringLiteral("ghost"));
    };
    seeList();
    connect(teacher.get(), &ClassroomConsole::pupilsChanged, this, seeList);
    QTRY_COMPARE(teacher->pupils().keys(), QStringList{taro.client->clientId()});
    QVERIFY(ghostListed);
    QCOMPARE(teacher->pupils().value(taro.client->clientId()).name, QStringLiteral("たろう"));

    // The broker keeps it no longer either.
    auto look = StartSession(broker_, -1);
    QSignalSpy kept(look.get(), &MqttSession::messageArrived);
    look->setSubscriptions({ghostTopic, PupilTopic(12, Channel::Pupils, taro.client->clientId())});
    QTRY_COMPARE(kept.size(), 1);
    QTest::qWait(200);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].at(0).toString(), PupilTopic(12, Channel::Pupils, taro.client->clientId()));
}

// One class login publishes presences for 2,000 ids other than its own, retained and live:
// the access list refuses them, and the list holds the connections that are there.
void tst_classroom::presenceIsOnePerConnection() {
    const int n = 13;
    auto teacher = console(n);
    Pupil taro = pupil(n, QStringLiteral("たろう"));
    auto rogue = StartSession(broker_, n, QStringLiteral("many"));
    const QByteArray presence = EncodePresence({QStringLiteral("だれか"), 1767225600000});
    for (int i = 0; i < 2000; ++i)
        rogue->publish(PupilTopic(n, Channel::Pupils, QStringLiteral("ghost%1").arg(i)), presence,
                       i % 2 == 0);
    publishAndWait(*rogue, PupilTopic(n, Channel::Pupils, QStringLiteral("many")), presence, true);
    QTRY_COMPARE(teacher->pupils().size(), 2);
    QTest::qWait(300);
    QCOMPARE(teacher->pupils().keys().size(), 2);
    QVERIFY(teacher->pupils().contains(QStringLiteral("many")));
    QVERIFY(teacher->pupils().contains(taro.client->clientId()));
    // A console started later finds none of them kept either.
    teacher = console(n);
    QTRY_COMPARE(teacher->pupils().size(), 2);
    QTest::qWait(300);
    QCOMPARE(teacher->pupils().size(), 2);
}

void tst_classroom::sendOutcomes_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<SendOutcome>("outcome");
    QStringList longest;
    for (int i = 0; i < MaxLines; ++i)
        longest.append(
            QStringLiteral("出力  %1  ON ; 七百行を超えるプログラムも送れる").arg(i % 8 + 1));
    QTest::newRow("a thousand lines") << longest << SendOutcome::Sent;
    QTest::newRow("too many lines")
        << longest + QStringList{QStringLiteral("終了")} << SendOutcome::TooLarge;
    QTest::newRow("a line too long")
        << QStringList{QString(MaxLineLength + 1, u'あ')} << SendOutcome::TooLarge;
    QTest::newRow("not code page 932")
        << QStringList{QStringLiteral("出力  1  ON 😀")} << SendOutcome::NotEncodable;
}

void tst_classroom::sendOutcomes() {
    QFETCH(QStringList, lines);
    QFETCH(SendOutcome, outcome);
    auto teacher = console(14, {}, 100);
    Pupil p = pupil(14);
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    p.client->SendProgram(lines);
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.at(0).at(0).value<SendOutcome>(), outcome);
    QTest::qWait(300);
    QCOMPARE(teacher->savedCount(), outcome == SendOutcome::Sent ? 1 : 0);
}

// No server, a server that does not answer, and a second send too soon: each is said within
// five seconds, and a refused send does not count for the pause.
void tst_classroom::sendOutcomesWithoutTheServer() {
    auto teacher = console(14, {}, 100);
    Pupil p = pupil(14);
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    p.client->setSendInterval(3000);
    p.client->SendProgram({QStringLiteral("終了")});
    p.client->SendProgram({QStringLiteral("終了")});
    QTRY_COMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).at(0).value<SendOutcome>(), SendOutcome::TooSoon);
    QCOMPARE(outcomes.at(1).at(0).value<SendOutcome>(), SendOutcome::Sent);

    p.client->setSendInterval(0);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(broker_.pid()), SIGSTOP);
    p.client->SendProgram({QStringLiteral("終了")});
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 3, 6000);
    ::kill(pid_t(broker_.pid()), SIGCONT);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(outcomes.at(2).at(0).value<SendOutcome>(), SendOutcome::Undelivered);
    // The broker wakes up, the console keeps it, and the receipt says so after all.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 4, 10000);
    QCOMPARE(outcomes.at(3).at(0).value<SendOutcome>(), SendOutcome::Sent);

    MqttNetworkClient alone;
    QSignalSpy aloneOutcomes(&alone, &NetworkClient::SendFinished);
    alone.SendProgram({QStringLiteral("終了")});
    QTRY_COMPARE(aloneOutcomes.size(), 1);
    QCOMPARE(aloneOutcomes.at(0).at(0).value<SendOutcome>(), SendOutcome::NoServer);
    alone.SendProgram({QStringLiteral("終了")});
    QTRY_COMPARE(aloneOutcomes.size(), 2);
    QCOMPARE(aloneOutcomes.at(1).at(0).value<SendOutcome>(), SendOutcome::NoServer);
}

QTEST_GUILESS_MAIN(tst_classroom)
#include "tst_classroom.moc"
