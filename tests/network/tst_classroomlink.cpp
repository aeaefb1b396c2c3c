// A pupil's connection: retries with a growing delay, the reconnection after the broker's
// restart, and what each send comes to.
// Every test uses its own class, so retained states do not leak between tests.
#include "tests/network/classroom_helper.h"

using namespace ClassProtocol;

Q_DECLARE_METATYPE(SendOutcome)

class tst_classroomlink : public ClassroomTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void retriesWithGrowingDelay_data();
    void retriesWithGrowingDelay();
    void reconnectAfterBrokerRestart();
    void sendOutcomes_data();
    void sendOutcomes();
    void sendOutcomesWithoutTheServer();
};

void tst_classroomlink::retriesWithGrowingDelay_data() {
    QTest::addColumn<bool>("silent");
    QTest::newRow("nobody listens") << false;
    QTest::newRow("a server that never answers") << true;
}

void tst_classroomlink::retriesWithGrowingDelay() {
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

void tst_classroomlink::reconnectAfterBrokerRestart() {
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

void tst_classroomlink::sendOutcomes_data() {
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

void tst_classroomlink::sendOutcomes() {
    QFETCH(QStringList, lines);
    QFETCH(SendOutcome, outcome);
    auto teacher = console(14, {}, 100, true);
    Pupil p = pupil(14);
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    p.client->SendProgram(lines);
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.at(0).at(0).value<SendOutcome>(), outcome);
    QTest::qWait(300);
    QCOMPARE(teacher->savedCount(), outcome == SendOutcome::Sent ? 1 : 0);
}

// No server, a server that does not answer, and a second send too soon: each is said (a server
// that does not answer, once the receipt timeout has passed), and a refused send does not count
// for the pause.
void tst_classroomlink::sendOutcomesWithoutTheServer() {
    auto teacher = console(14, {}, 100, true);
    Pupil p = pupil(14);
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    p.client->setSendInterval(3000);
    p.client->SendProgram({QStringLiteral("終了")});
    p.client->SendProgram({QStringLiteral("終了")});
    QTRY_COMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).at(0).value<SendOutcome>(), SendOutcome::TooSoon);
    QCOMPARE(outcomes.at(1).at(0).value<SendOutcome>(), SendOutcome::Sent);

    p.client->setSendInterval(0);
    ::kill(pid_t(broker_.pid()), SIGSTOP);
    p.client->SendProgram({QStringLiteral("終了")});
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 3, 30000);
    ::kill(pid_t(broker_.pid()), SIGCONT);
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

QTEST_GUILESS_MAIN(tst_classroomlink)
#include "tst_classroomlink.moc"
