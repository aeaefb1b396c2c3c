// Clients that break the rules: a pupil speaking for the server, malformed messages,
// strangers, a class login beyond its topics, and a flood.
// Every test uses its own class, so retained states do not leak between tests.
#include "tests/network/classroom_helper.h"

using namespace ClassProtocol;

class tst_classroomrules : public ClassroomTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void pupilCannotSpeakForTheServer();
    void malformedMessagesAreIgnored_data();
    void malformedMessagesAreIgnored();
    void strangersAreRefused();
    void classLoginWritesOnlyItsOwnTopics_data();
    void classLoginWritesOnlyItsOwnTopics();
    void otherClassesShowOnlyTheirServerState();
    void floodStaysBounded();
};

void tst_classroomrules::pupilCannotSpeakForTheServer() {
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
    teacher->setNetworkOpen(true);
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

void tst_classroomrules::malformedMessagesAreIgnored_data() {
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

void tst_classroomrules::malformedMessagesAreIgnored() {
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

// Nobody without the class password gets in: no login, a wrong password, a pupil's
// password tried as the teacher.
void tst_classroomrules::strangersAreRefused() {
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

void tst_classroomrules::classLoginWritesOnlyItsOwnTopics_data() {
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
    QTest::newRow("another class's server") << "zeko/class/04/server" << false;
    QTest::newRow("the network") << "zeko/class/03/network" << false;
    QTest::newRow("the programs") << "zeko/class/03/programs" << false;
}

// The teacher hears everything; a marker on the pupil's own inbox, sent afterwards, shows
// that whatever was let through has arrived.
void tst_classroomrules::classLoginWritesOnlyItsOwnTopics() {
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

// Of another class a pupil reads the server's state, which tells it which class the server
// serves, and nothing else: not its network, programs, presence, receipts or send-backs, even
// under the same client id. A marker in its own class, sent last, shows that all has come.
void tst_classroomrules::otherClassesShowOnlyTheirServerState() {
    MqttSession pupil;
    pupil.setIdentity(QStringLiteral("me"), true);
    pupil.setServer(broker_.host(), broker_.port());
    pupil.setCredentials(ClassLogin(3), broker_.classPassword());
    pupil.setSubscriptions({QStringLiteral("zeko/class/#")});
    QSignalSpy heard(&pupil, &MqttSession::messageArrived);
    QSignalSpy subscribed(&pupil, &MqttSession::subscribed);
    pupil.start();
    QVERIFY(subscribed.wait(5000));
    auto teacher = StartSession(broker_, -1);
    for (const char* channel :
         {"server", "network", "programs", "pupils/me", "inbox/me", "direct/me", "receipts/me"})
        teacher->publish(QStringLiteral("zeko/class/05/") + QLatin1String(channel), "other", false);
    teacher->publish(QStringLiteral("zeko/class/03/programs"), "marker", false);
    QTRY_VERIFY(std::any_of(heard.begin(), heard.end(), [](const QList<QVariant>& m) {
        return m.at(1).toByteArray() == "marker";
    }));
    QStringList others;
    for (const QList<QVariant>& m : std::as_const(heard))
        if (m.at(1).toByteArray() == "other")
            others.append(m.at(0).toString());
    QCOMPARE(others, QStringList{QStringLiteral("zeko/class/05/server")});
}

// One connection sends a thousand programs in a burst: the console keeps the first few and
// drops the rest with one line, and a real hand-in from another pupil still arrives.
void tst_classroomrules::floodStaysBounded() {
    auto teacher = console(12, {}, 6, true);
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

QTEST_GUILESS_MAIN(tst_classroomrules)
#include "tst_classroomrules.moc"
