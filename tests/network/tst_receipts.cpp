// A hand-in counts as sent only once the teacher's console has it on its disk: receipts on the
// pupil's own topic, the pupil's outbox, the console's ledger of hand-ins, and why a login is
// refused. Against a real Mosquitto broker set up with the shipped configuration, killed with
// SIGKILL where the hand-ins used to be lost.
#include "broker_helper.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/ProgramArchive.h"
#include "tests/TestPupil.h"
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace ClassProtocol;

Q_DECLARE_METATYPE(SendOutcome)

using Pupil = TestPupil;

class tst_receipts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void handInsSurviveBrokerKills();
    void repeatedHandInIsKeptOnce();
    void receiptsAreThePupilsOwn();
    void outboxOutlivesThePupilsProgram();
    void outboxThatCannotBeWrittenIsSaid();
    void outboxKeepsToTheServersLimit();
    void closedNetworkHoldsTheHandIn();
    void refusalSaysWhy();

private:
    std::unique_ptr<ClassroomConsole> console(int classNumber, int programsPerMinute = 6);
    QStringList archived(int classNumber) const;

    TestBroker broker_;
    QTemporaryDir dir_;
};

void tst_receipts::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
}

// Open for hand-ins, as the teacher opens the network for a lesson.
std::unique_ptr<ClassroomConsole> tst_receipts::console(int classNumber, int programsPerMinute) {
    return StartConsole(broker_, dir_.filePath(QStringLiteral("received%1").arg(classNumber)),
                        classNumber, QString(), programsPerMinute, 15000, true);
}

// Every kept program's lines, one entry per file.
QStringList tst_receipts::archived(int classNumber) const {
    QStringList kept;
    const QDir folder(dir_.filePath(QStringLiteral("received%1").arg(classNumber)));
    for (const QString& name : folder.entryList({QStringLiteral("*.zkw")}, QDir::Files)) {
        QStringList lines;
        QString error;
        if (ReadProgramLines(folder.filePath(name), &lines, &error))
            kept.append(lines.join(u'|'));
    }
    return kept;
}

// The two ways hand-ins were lost, ten times over: sent while the console was away and the
// broker then killed, and sent after the broker's restart before the console subscribed
// again. Every other round the broker also loses its saved state, as a broker does that
// restarts with nothing; the receipts must hold without it.
void tst_receipts::handInsSurviveBrokerKills() {
    constexpr int Kills = 10;
    const int n = 1;
    auto teacher = console(n, 1000);
    Pupil p = StartPupil(broker_.host(), broker_.port(), n, broker_.classPassword(),
                         QStringLiteral("なくさない"));
    p.client->setReceiptTimeout(500);
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    const QString state = broker_.folder() + QStringLiteral("/state/mosquitto.db");
    QSet<QString> sent;
    const auto send = [&](int round, int k) {
        const QString line = QStringLiteral("出力  %1  ON ; %2").arg(k + 1).arg(round);
        p.client->SendProgram({line});
        sent.insert(line);
    };
    for (int round = 0; round < Kills; ++round) {
        teacher.reset(); // the class server's window is away
        send(round, 0);
        send(round, 1);
        QTest::qWait(300); // the broker has acknowledged them
        broker_.stop();    // SIGKILL
        if (round % 2)
            QFile::remove(state);
        QVERIFY2(broker_.start(), qPrintable(broker_.error()));
        QTRY_VERIFY_WITH_TIMEOUT(p.client->isConnected(), 10000);
        send(round, 2); // after the restart, before the console subscribes again
        QTest::qWait(300);
        teacher = console(n, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(p.client->outbox().count(), 0, 20000);
    }
    QTest::qWait(500); // any late second copy would land now
    const QStringList kept = archived(n);
    const QSet<QString> distinct(kept.begin(), kept.end());
    int receipts = 0;
    for (const QList<QVariant>& o : outcomes)
        receipts += o.at(0).value<SendOutcome>() == SendOutcome::Sent;
    const int lost = int((sent - distinct).size());
    qInfo("%d broker kills: hand-ins sent %d, receipts %d, archived %d, lost %d, kept twice %d",
          Kills, int(sent.size()), receipts, int(kept.size()), lost,
          int(kept.size() - distinct.size()));
    QCOMPARE(sent.size(), 3 * Kills);
    QCOMPARE(lost, 0);
    QCOMPARE(kept.size(), distinct.size());
    QCOMPARE(receipts, int(sent.size()));
    QCOMPARE(p.client->undelivered(), 0);
}

// A hand-in sent again (its receipt went astray) is answered again and kept once, also by a
// console started afresh on the same folder.
void tst_receipts::repeatedHandInIsKeptOnce() {
    const int n = 2;
    auto teacher = console(n);
    auto relayed = StartSession(broker_, -1);
    QSignalSpy relays(relayed.get(), &MqttSession::messageArrived);
    relayed->setSubscriptions({Topic(n, Channel::Programs)});
    auto pupil = StartSession(broker_, n, QStringLiteral("twice"));
    QSignalSpy heard(pupil.get(), &MqttSession::messageArrived);
    pupil->setSubscriptions({PupilTopic(n, Channel::Receipts, QStringLiteral("twice"))});
    QTest::qWait(200);
    const QString inbox = PupilTopic(n, Channel::Inbox, QStringLiteral("twice"));
    const auto handIn = [&](const QString& id, const QString& line) {
        return EncodeProgram({QStringLiteral("に"), QString(), {line}, QString(), id});
    };
    pupil->publish(inbox, handIn(QStringLiteral("a-1"), QStringLiteral("出力  1  ON")), false);
    pupil->publish(inbox, handIn(QStringLiteral("a-1"), QStringLiteral("出力  1  ON")), false);
    pupil->publish(inbox, handIn(QStringLiteral("b-2"), QStringLiteral("出力  2  ON")), false);
    QTRY_COMPARE(heard.size(), 3);
    QCOMPARE(heard.at(0).at(1).toByteArray(), EncodeReceipt(QStringLiteral("a-1")));
    QCOMPARE(heard.at(1).at(1).toByteArray(), EncodeReceipt(QStringLiteral("a-1")));
    QCOMPARE(heard.at(2).at(1).toByteArray(), EncodeReceipt(QStringLiteral("b-2")));
    QCOMPARE(teacher->savedCount(), 2);

    teacher = console(n);
    pupil->publish(inbox, handIn(QStringLiteral("a-1"), QStringLiteral("出力  1  ON")), false);
    QTRY_COMPARE(heard.size(), 4);
    QTest::qWait(200);
    QCOMPARE(teacher->savedCount(), 0);
    QCOMPARE(archived(n).size(), 2);
    // The class gets each program once, without the pupil's hand-in id, and without the
    // client id a classmate could take the connection over with.
    QCOMPARE(relays.size(), 2);
    for (const QList<QVariant>& relay : relays) {
        const auto program = DecodeProgram(relay.at(1).toByteArray());
        QVERIFY(program);
        QCOMPARE(program->handIn, QString());
        QCOMPARE(program->id, RelayId(QStringLiteral("twice")));
    }
}

// Only the console writes receipts, and a pupil reads its own only: nobody can tell a pupil
// that the teacher has a program the teacher never got, nor read another pupil's receipts.
void tst_receipts::receiptsAreThePupilsOwn() {
    const int n = 3;
    auto teacher = console(n);
    Pupil victim = StartPupil(broker_.host(), broker_.port(), n, broker_.classPassword(),
                              QStringLiteral("ほんもの"));
    victim.client->setReceiptTimeout(500);
    QSignalSpy outcomes(victim.client.get(), &NetworkClient::SendFinished);
    const QString victimReceipts = PupilTopic(n, Channel::Receipts, victim.client->clientId());
    auto spy = StartSession(broker_, n, QStringLiteral("spy"));
    QSignalSpy spied(spy.get(), &MqttSession::messageArrived);
    spy->setSubscriptions({victimReceipts, PupilTopic(n, Channel::Receipts, QStringLiteral("#"))});
    auto other = StartSession(broker_, 4, QStringLiteral("other"));
    QSignalSpy otherHeard(other.get(), &MqttSession::messageArrived);
    other->setSubscriptions({QStringLiteral("zeko/class/03/receipts/#")});

    // The console away, the pupil's hand-in waits; a forged receipt does not pass for it.
    teacher.reset();
    victim.client->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.at(0).at(0).value<SendOutcome>(), SendOutcome::Undelivered);
    const QString handIn = victim.client->outbox().entries(n).value(0).handIn;
    QVERIFY(!handIn.isEmpty());
    spy->publish(victimReceipts, EncodeReceipt(handIn), false);
    QVERIFY(spy->drain(2000));
    QTest::qWait(300);
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(victim.client->outbox().count(), 1);

    teacher = console(n);
    QTRY_COMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(1).at(0).value<SendOutcome>(), SendOutcome::Sent);
    QTest::qWait(200);
    QCOMPARE(spied.size(), 0);
    QCOMPARE(otherHeard.size(), 0);
}

// The pupil's program ends while a hand-in waits; the next start takes it up from the outbox
// in the pupil's data folder and hands it in.
void tst_receipts::outboxOutlivesThePupilsProgram() {
    const int n = 5;
    const QString outbox = dir_.filePath(QStringLiteral("outbox5"));
    {
        Pupil first = StartPupil(broker_.host(), broker_.port(), n, broker_.classPassword(),
                                 QStringLiteral("あした"));
        first.client->setOutboxFolder(outbox);
        first.client->SendProgram({QStringLiteral("出力  5  ON")});
        QCOMPARE(QDir(outbox).entryList(QDir::Files).size(), 1);
        // Gone before any console could answer, and a broker that forgets it besides.
        broker_.stop();
    }
    QFile::remove(broker_.folder() + QStringLiteral("/state/mosquitto.db"));
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
    auto teacher = console(n);
    auto next = std::make_unique<MqttNetworkClient>();
    next->setClassNumber(n);
    next->setOutboxFolder(outbox);
    QCOMPARE(next->undelivered(), 1);
    QSignalSpy outcomes(next.get(), &NetworkClient::SendFinished);
    next->setServer(broker_.host(), broker_.port());
    next->setClassPassword(broker_.classPassword());
    next->Connect();
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.at(0).at(0).value<SendOutcome>(), SendOutcome::Sent);
    QCOMPARE(next->undelivered(), 0);
    QCOMPARE(QDir(outbox).entryList(QDir::Files).size(), 0);
    QCOMPARE(archived(n), QStringList{QStringLiteral("出力  5  ON")});
}

// A disk that takes nothing: the pupil hears at once that the hand-in lives only in this run of
// the program, and it still reaches the teacher.
void tst_receipts::outboxThatCannotBeWrittenIsSaid() {
    const int n = 10;
    QFile blocker(dir_.filePath(QStringLiteral("a file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    auto teacher = console(n);
    Pupil p = StartPupil(broker_.host(), broker_.port(), n, broker_.classPassword(),
                         QStringLiteral("いっぱい"));
    p.client->setOutboxFolder(dir_.filePath(QStringLiteral("a file/outbox")));
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    p.client->SendProgram({QStringLiteral("出力  2  ON")});
    QTRY_COMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).at(0).value<SendOutcome>(), SendOutcome::NotKept);
    QCOMPARE(SendOutcomeText(SendOutcome::NotKept),
             QStringLiteral("先生に届くまで、このパソコンに残せませんでした"));
    QCOMPARE(outcomes.at(1).at(0).value<SendOutcome>(), SendOutcome::Sent);
    QCOMPARE(archived(n), QStringList{QStringLiteral("出力  2  ON")});
    QCOMPARE(p.client->undelivered(), 0);
}

// A console that takes three hand-ins in any second and a half: nine waiting go in three
// rounds, and none is dropped on the way; the pupil's count of waiting ones goes down with
// them.
void tst_receipts::outboxKeepsToTheServersLimit() {
    const int n = 11;
    const QString outbox = dir_.filePath(QStringLiteral("outbox11"));
    {
        Pupil first = StartPupil(broker_.host(), broker_.port(), n, broker_.classPassword(),
                                 QStringLiteral("ためた"));
        first.client->setOutboxFolder(outbox);
        for (int i = 1; i <= 9; ++i)
            first.client->SendProgram({QStringLiteral("出力  %1  ON ; %1").arg(i % 8 + 1)});
        QVERIFY(first.client->session().drain(2000));
    }
    // The broker's own copies are gone with its state: only the outbox holds them now.
    broker_.stop();
    QFile::remove(broker_.folder() + QStringLiteral("/state/mosquitto.db"));
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
    ClassroomConsole::Options o;
    o.classNumber = n;
    o.host = broker_.host();
    o.port = broker_.port();
    o.user = broker_.teacher();
    o.password = broker_.password();
    o.folder = dir_.filePath(QStringLiteral("received%1").arg(n));
    o.programsPerMinute = 3;
    o.limitMs = 1500;
    ClassroomConsole teacher(o);
    QSignalSpy said(&teacher, &ClassroomConsole::output);
    teacher.setNetworkOpen(true);
    teacher.start();
    MqttNetworkClient next;
    next.setClassNumber(n);
    next.setOutboxFolder(outbox);
    QCOMPARE(next.undelivered(), 9);
    QSignalSpy delivery(&next, &NetworkClient::deliveryChanged);
    next.setServer(broker_.host(), broker_.port());
    next.setClassPassword(broker_.classPassword());
    next.Connect();
    QTRY_COMPARE_WITH_TIMEOUT(archived(n).size(), 9, 15000);
    QTRY_COMPARE(next.undelivered(), 0);
    QVERIFY(delivery.size() >= 9);
    QCOMPARE(next.handInLimit(), (HandInLimit{3, 1500}));
    for (const QList<QVariant>& line : said)
        QVERIFY2(!line.at(0).toString().contains(QStringLiteral("捨てます")),
                 qPrintable(line.at(0).toString()));
}

// The console refuses a hand-in while its network is closed; the pupil is told, and the
// hand-in waits in the outbox until the teacher opens the network.
void tst_receipts::closedNetworkHoldsTheHandIn() {
    const int n = 12;
    auto teacher =
        StartConsole(broker_, dir_.filePath(QStringLiteral("received%1").arg(n)), n, QString());
    Pupil p = StartPupil(broker_.host(), broker_.port(), n, broker_.classPassword(),
                         QStringLiteral("しまってる"));
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    p.client->SendProgram({QStringLiteral("出力  3  ON")});
    QTRY_COMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.at(0).at(0).value<SendOutcome>(), SendOutcome::NetworkClosed);
    QCOMPARE(p.client->outbox().count(), 1);
    QCOMPARE(p.client->undelivered(), 1);
    QTest::qWait(300);
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(archived(n).size(), 0);
    teacher->setNetworkOpen(true);
    QTRY_COMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(1).at(0).value<SendOutcome>(), SendOutcome::Sent);
    QCOMPARE(archived(n), QStringList{QStringLiteral("出力  3  ON")});
    QCOMPARE(p.client->outbox().count(), 0);
}

// The broker's answer to the login tells a wrong password from a server that does not take
// this class; a login that then succeeds clears it.
void tst_receipts::refusalSaysWhy() {
    // Mosquitto answers "not authorised" to a class login with a password it does not take.
    MqttNetworkClient wrongClass;
    wrongClass.setClassNumber(6);
    wrongClass.setServer(broker_.host(), broker_.port());
    wrongClass.setClassPassword("the password of another class");
    wrongClass.session().setRetryDelays(100, 1000);
    QSignalSpy changed(&wrongClass, &NetworkClient::connectionChanged);
    wrongClass.Connect();
    QTRY_COMPARE(wrongClass.refusal(), LoginRefusal::NotThisClass);
    QVERIFY(!changed.isEmpty());
    QVERIFY(!wrongClass.isConnected());
    wrongClass.setClassPassword(broker_.classPassword());
    wrongClass.Connect();
    QTRY_VERIFY(wrongClass.isConnected());
    QCOMPARE(wrongClass.refusal(), LoginRefusal::None);

    // A server that answers "bad user name or password".
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write(QByteArray("\x20\x02\x00\x04", 4));
        });
    });
    MqttNetworkClient wrongPassword;
    wrongPassword.setServer(broker_.host(), server.serverPort());
    wrongPassword.setClassPassword("typed wrong");
    wrongPassword.Connect();
    QTRY_COMPARE(wrongPassword.refusal(), LoginRefusal::WrongPassword);
}

QTEST_GUILESS_MAIN(tst_receipts)
#include "tst_receipts.moc"
