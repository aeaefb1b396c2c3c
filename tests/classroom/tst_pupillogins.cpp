// Each pupil logs in as itself: a roster made by the broker script's roster command, the
// broker that makes each login the client id, the console's limit per pupil, a classmate who
// cannot take a pupil's place, the send-back that finds the pupil after restarts, one row per
// pupil after a reload, the roster window's import and its login cards. Against a real
// Mosquitto broker on loopback.
#include "model/Cp932.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "tests/TestPaths.h"
#include "tests/TestPupil.h"
#include "tests/network/broker_helper.h"
#include "tools/BrokerSetup.h"
#include "tools/RosterDialog.h"
#include "tools/grading/ClassGrades.h"
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ClassProtocol;

Q_DECLARE_METATYPE(SendOutcome)

namespace {

constexpr int Class = 3;
const QByteArray RosterCsv = QStringLiteral("出席番号,名前\r\n1,山田 太郎\r\n2,佐藤 花子\r\n"
                                            "3,鈴木 次郎\r\n")
                                 .toUtf8();

// Readable and writable by this account, by no one else.
bool IsPrivate(const QString& path) {
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return p.testFlag(QFileDevice::ReadOwner) && !(p & others);
}

} // namespace

class tst_pupillogins : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void terminalFormWritesPrivateCards();
    void rotatingClientIdsKeepTheLimit();
    void classmateCannotTakeAPupilsPlace();
    void sendBackFollowsThePupil();
    void wrongPasswordIsSaid();
    void signInIsKeptPerClass();
    void wrongClassIsNamed();
    void nextPupilDoesNotHandInTheLastOnes();
    void oneRowPerPupilAfterAReload();
    void rosterWindowImportsAndPrintsCards();

private:
    TestPupil pupil(int number, const QByteArray& password, const QString& sentName = {});
    std::unique_ptr<ClassroomConsole> console(const QString& folder, int perMinute = 6);

    TestBroker broker_;
    TestBroker plain_; // a class server without rosters, where pupils share class logins
    QTemporaryDir dir_;
    std::optional<Roster> roster_;
};

void tst_pupillogins::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    broker_.setRoster(Class, RosterCsv, BuildPath(QStringLiteral("tools/zeko-classroom")));
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
    roster_ = BrokerSetup(broker_.folder() + QStringLiteral("/state")).roster(Class);
    QVERIFY(roster_);
    QCOMPARE(roster_->pupils().size(), 3);
}

TestPupil tst_pupillogins::pupil(int number, const QByteArray& password, const QString& name) {
    const PupilSignIn signIn{Class, number, password};
    return ConnectPupil(
        broker_.host(), broker_.port(), Class, name.isEmpty() ? QStringLiteral("なまえ") : name,
        [&signIn](MqttNetworkClient& c) { c.setSignIn(signIn); }, 5000);
}

std::unique_ptr<ClassroomConsole> tst_pupillogins::console(const QString& folder, int perMinute) {
    return StartConsole(broker_, folder, Class, QString(), perMinute, 15000, true, roster_);
}

// The script's roster command: every pupil a login, the cards' list private to the account;
// run again with one pupil more, only the new pupil gets a password and the others keep theirs.
void tst_pupillogins::terminalFormWritesPrivateCards() {
    const QString cards = broker_.folder() + QStringLiteral("/cards.csv");
    QVERIFY(IsPrivate(cards));
    QFile file(cards);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readLine().contains("出席番号,名前,ログイン,パスワード"));
    QCOMPARE(broker_.pupilPasswords().keys().size(), 3);
    {
        TestPupil p = pupil(1, broker_.pupilPasswords().value(QStringLiteral("c03n01")));
        QVERIFY(p.client->isConnected());
        QCOMPARE(p.client->clientId(), QStringLiteral("c03n01"));
    }
    const QString more = broker_.folder() + QStringLiteral("/more.csv");
    QFile roster(more);
    QVERIFY(roster.open(QIODevice::WriteOnly));
    roster.write(RosterCsv + QStringLiteral("4,田中 四郎\r\n").toUtf8());
    roster.close();
    const QString cards2 = broker_.folder() + QStringLiteral("/cards2.csv");
    QVERIFY2(broker_.runScript({QStringLiteral("roster"), QString::number(Class), more,
                                QStringLiteral("--cards"), cards2},
                               nullptr),
             qPrintable(broker_.error()));
    QFile second(cards2);
    QVERIFY(second.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = second.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[1].startsWith(QStringLiteral("4,田中 四郎,c03n04,").toUtf8()));
    // A file that is no roster changes nothing.
    const QString bad = broker_.folder() + QStringLiteral("/bad.csv");
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::WriteOnly));
    badFile.write("出席番号,名前\n1,あ\n1,い\n");
    badFile.close();
    QByteArray output;
    QVERIFY(!broker_.runScript({QStringLiteral("roster"), QString::number(Class), bad}, &output));
    QVERIFY2(broker_.error().contains(QStringLiteral("出席番号 1 はもうあります")),
             qPrintable(broker_.error()));
    QCOMPARE(
        BrokerSetup(broker_.folder() + QStringLiteral("/state")).roster(Class)->pupils().size(), 4);
    // The broker reads the new logins at its next start; the first pupil's password still holds.
    broker_.stop();
    QVERIFY(broker_.start());
    TestPupil p = pupil(1, broker_.pupilPasswords().value(QStringLiteral("c03n01")));
    QVERIFY(p.client->isConnected());
}

// One pupil connecting again and again under new client ids is still one pupil: the broker
// makes every connection's id the login, and the console takes 6 a minute of it.
void tst_pupillogins::rotatingClientIdsKeepTheLimit() {
    QTemporaryDir folder;
    auto teacher = console(folder.path());
    QSignalSpy received(teacher.get(), &ClassroomConsole::programReceived);
    const QByteArray password = broker_.pupilPasswords().value(QStringLiteral("c03n02"));
    for (int i = 0; i < 10; ++i) {
        MqttSession s;
        s.setIdentity(QStringLiteral("zeko-rotating-%1").arg(i), true);
        s.setServer(broker_.host(), broker_.port());
        s.setCredentials(QStringLiteral("c03n02"), password);
        QSignalSpy connected(&s, &MqttSession::connected);
        s.start();
        QVERIFY(connected.wait(5000));
        QCOMPARE(s.clientId(), QStringLiteral("zeko-rotating-%1").arg(i));
        const QByteArray program =
            EncodeProgram({QStringLiteral("x"), {}, {QStringLiteral(";")}, {}});
        // Its own chosen id is no topic it may write; the login is.
        s.publish(PupilTopic(Class, Channel::Inbox, s.clientId()), program, false);
        s.publish(PupilTopic(Class, Channel::Inbox, QStringLiteral("c03n02")), program, false);
        s.stop(2000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 6, 5000);
    QTest::qWait(500);
    QCOMPARE(received.size(), 6);
    for (const QList<QVariant>& r : std::as_const(received)) {
        QCOMPARE(r.at(1).toString(), QStringLiteral("c03n02"));
        QCOMPARE(r.at(2).toString(), QStringLiteral("佐藤 花子"));
    }
}

// A classmate who logs in under a pupil's client id gets its own login as id: the pupil stays
// on, and the classmate hears neither the pupil's receipts nor what the teacher sends back.
void tst_pupillogins::classmateCannotTakeAPupilsPlace() {
    QTemporaryDir folder;
    auto teacher = console(folder.path());
    TestPupil taro = pupil(1, broker_.pupilPasswords().value(QStringLiteral("c03n01")));
    QVERIFY(taro.client->isConnected());
    QSignalSpy taroDropped(&taro.client->session(), &MqttSession::disconnected);
    MqttSession classmate;
    classmate.setIdentity(QStringLiteral("c03n01"), true);
    classmate.setServer(broker_.host(), broker_.port());
    classmate.setCredentials(QStringLiteral("c03n02"),
                             broker_.pupilPasswords().value(QStringLiteral("c03n02")));
    classmate.setSubscriptions({PupilTopic(Class, Channel::Receipts, QStringLiteral("c03n01")),
                                PupilTopic(Class, Channel::Direct, QStringLiteral("c03n01")),
                                QStringLiteral("zeko/class/03/#")});
    QSignalSpy heard(&classmate, &MqttSession::messageArrived);
    QSignalSpy subscribed(&classmate, &MqttSession::subscribed);
    classmate.start();
    QVERIFY(subscribed.wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(teacher->pupils().contains(QStringLiteral("c03n01")), 5000);

    QSignalSpy outcomes(taro.client.get(), &NetworkClient::SendFinished);
    taro.client->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_VERIFY_WITH_TIMEOUT(!outcomes.isEmpty(), 5000);
    QCOMPARE(outcomes.first().at(0).value<SendOutcome>(), SendOutcome::Sent);
    QVERIFY(teacher->sendProgramTo(QStringLiteral("c03n01"), {QStringLiteral("出力  2  ON")},
                                   QStringLiteral("よくできました"), QStringLiteral("返事")));
    QTRY_COMPARE_WITH_TIMEOUT(taro.programs->size(), 1, 5000);
    QTest::qWait(300);
    QCOMPARE(taroDropped.size(), 0);
    QVERIFY(taro.client->isConnected());
    for (const QList<QVariant>& m : std::as_const(heard)) {
        const QString topic = m.at(0).toString();
        QVERIFY2(!topic.contains(QStringLiteral("/receipts/")) &&
                     !topic.contains(QStringLiteral("/direct/")),
                 qPrintable(topic));
    }
    classmate.stop(0);
}

// The send-back goes to the pupil, whichever connection stands for it now: after the pupil's
// program started again, and after the console started again with its rows from the folder.
// When the pupil is not there it says so.
void tst_pupillogins::sendBackFollowsThePupil() {
    QTemporaryDir folder;
    const QByteArray password = broker_.pupilPasswords().value(QStringLiteral("c03n03"));
    QString key;
    {
        auto teacher = console(folder.path());
        QSignalSpy received(teacher.get(), &ClassroomConsole::programReceived);
        TestPupil first = pupil(3, password);
        first.client->SendProgram({QStringLiteral("出力  3  ON")});
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
        key = received.first().at(1).toString();
        QCOMPARE(key, QStringLiteral("c03n03"));
        // The pupil's program goes and comes back.
        first.client.reset();
        TestPupil again = pupil(3, password);
        QTRY_VERIFY_WITH_TIMEOUT(teacher->presentByKey().contains(key), 5000);
        QVERIFY(teacher->sendProgramTo(key, {QStringLiteral("出力  4  ON")}, {},
                                       QStringLiteral("返事")));
        QTRY_COMPARE_WITH_TIMEOUT(again.programs->size(), 1, 5000);
        teacher->finish();
    }
    // The console again, its rows from the folder: the same key.
    ClassGrades grades;
    grades.setRoster(roster_);
    grades.loadFolder(folder.path());
    QCOMPARE(grades.names(), QStringList{key});
    auto teacher = console(folder.path());
    QSignalSpy said(teacher.get(), &ClassroomConsole::output);
    {
        TestPupil later = pupil(3, password);
        QTRY_VERIFY_WITH_TIMEOUT(teacher->presentByKey().contains(key), 5000);
        QVERIFY(teacher->sendProgramTo(key, {QStringLiteral("出力  5  ON")}, {},
                                       QStringLiteral("返事")));
        QTRY_COMPARE_WITH_TIMEOUT(later.programs->size(), 1, 5000);
        QCOMPARE(later.programs->first().at(2).toStringList(),
                 QStringList{QStringLiteral("出力  5  ON")});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!teacher->presentByKey().contains(key), 20000);
    QVERIFY(
        !teacher->sendProgramTo(key, {QStringLiteral("出力  6  ON")}, {}, QStringLiteral("返事")));
    QVERIFY(said.last().at(0).toString().contains(
        QStringLiteral("鈴木 次郎 さんはいまつながっていないので送れません")));
}

void tst_pupillogins::wrongPasswordIsSaid() {
    auto client = std::make_unique<MqttNetworkClient>();
    client->setClassNumber(Class);
    client->setServer(broker_.host(), broker_.port());
    client->setSignIn(PupilSignIn{Class, 1, "wrong-one"});
    client->Connect();
    QTRY_COMPARE_WITH_TIMEOUT(client->refusal(), LoginRefusal::WrongPupilPassword, 5000);
    QVERIFY(!client->isConnected());
}

// A sign-in under a wrongly chosen class leaves the right class's in place, and the single
// sign-in an earlier build kept is still read for its class.
void tst_pupillogins::signInIsKeptPerClass() {
    QSettings own(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zeko"),
                  QStringLiteral("zeko"));
    own.remove(QStringLiteral("signin"));
    own.setValue(QStringLiteral("signin/class"), 3);
    own.setValue(QStringLiteral("signin/number"), 7);
    own.setValue(QStringLiteral("signin/password"), QStringLiteral("old-kept"));
    own.sync();
    const auto earlier = PupilSignIn::read(3);
    QVERIFY(earlier && earlier->number == 7 && earlier->password == "old-kept");
    QVERIFY(!PupilSignIn::read(4));

    QVERIFY((PupilSignIn{3, 2, "right-one"}.save()));
    QVERIFY((PupilSignIn{4, 5, "wrong-class"}.save()));
    const auto three = PupilSignIn::read(3);
    const auto four = PupilSignIn::read(4);
    QVERIFY(three && four);
    QCOMPARE(three->number, 2);
    QCOMPARE(three->password, QByteArray("right-one"));
    QCOMPARE(four->number, 5);
    QCOMPARE(four->password, QByteArray("wrong-class"));

    PupilSignIn::forget();
    QVERIFY(!PupilSignIn::read(3) && !PupilSignIn::read(4));
}

// A pupil who chose another class than the server's hears which class it serves: logged in
// under the class chosen, or refused there and looking as itself in the class the school's
// settings file proposes. Every login reads the servers' states, and no pupil writes one.
void tst_pupillogins::wrongClassIsNamed() {
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder.path());
    QSettings school(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("zeko"),
                     QStringLiteral("zeko"));
    school.setValue(QStringLiteral("class/last"), Class);
    school.sync();
    auto teacher = console(folder.filePath(QStringLiteral("received")));
    // 4組, whose class login this server has.
    TestPupil four = StartPupil(broker_.host(), broker_.port(), 4, broker_.classPassword(),
                                QStringLiteral("よん"));
    QTRY_COMPARE_WITH_TIMEOUT(four.client->classesServedInstead(), QList<int>{Class}, 5000);
    QVERIFY(four.client->isConnected());
    // The class's own pupils are where they belong.
    TestPupil mine = pupil(1, broker_.pupilPasswords().value(QStringLiteral("c03n01")));
    QTRY_VERIFY_WITH_TIMEOUT(!mine.messages->isEmpty(), 5000);
    QTest::qWait(1200);
    QCOMPARE(mine.client->classesServedInstead(), QList<int>());
    // A pupil's login that writes a server's state is not heard.
    MqttSession forger;
    forger.setServer(broker_.host(), broker_.port());
    forger.setCredentials(ClassLogin(5), broker_.classPassword());
    QSignalSpy forgerUp(&forger, &MqttSession::connected);
    forger.start();
    QVERIFY(forgerUp.wait(5000));
    for (const int classNumber : {4, Class})
        forger.publish(Topic(classNumber, Channel::Server),
                       EncodeServerStatus(classNumber == 4 ? ServerRunning : ServerEnded), true);
    QVERIFY(forger.drain(5000));
    QTest::qWait(500);
    QCOMPARE(four.client->classesServedInstead(), QList<int>{Class});
    QCOMPARE(four.numbers(), QList<int>());
    forger.stop(0);

    // 5組 chosen with the card of 3組: no such login, so it looks as itself in 3組.
    MqttNetworkClient five;
    five.setClassNumber(5);
    five.setServer(broker_.host(), broker_.port());
    five.setSignIn(PupilSignIn{5, 2, broker_.pupilPasswords().value(QStringLiteral("c03n02"))});
    five.session().setRetryDelays(100, 1000);
    five.Connect();
    QTRY_COMPARE_WITH_TIMEOUT(five.classesServedInstead(), QList<int>{Class}, 5000);
    QCOMPARE(five.refusal(), LoginRefusal::WrongPupilPassword);
    QVERIFY(!five.isConnected());

    // The server ends: no class is wrong any more.
    teacher->finish();
    QTRY_COMPARE_WITH_TIMEOUT(four.client->classesServedInstead(), QList<int>(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(five.classesServedInstead(), QList<int>(), 5000);
    school.remove(QStringLiteral("class"));
}

// A shared computer: what the first pupil handed in and still waits for its receipt goes again
// only under that pupil's login, never as the next pupil's.
void tst_pupillogins::nextPupilDoesNotHandInTheLastOnes() {
    QTemporaryDir folder;
    TestPupil p = pupil(1, broker_.pupilPasswords().value(QStringLiteral("c03n01")));
    p.client->setOutboxFolder(folder.filePath(QStringLiteral("outbox")));
    p.client->setReceiptTimeout(300);
    // No console yet: no receipt.
    p.client->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_COMPARE_WITH_TIMEOUT(p.client->undelivered(), 1, 5000);
    p.client->setSignIn(PupilSignIn{Class, 2, broker_.pupilPasswords().value("c03n02")});
    QSignalSpy subscribed(&p.client->session(), &MqttSession::subscribed);
    p.client->Connect();
    QVERIFY(subscribed.wait(5000));
    QCOMPARE(p.client->clientId(), QStringLiteral("c03n02"));
    QCOMPARE(p.client->undelivered(), 0);
    // A console with a session of its own: the one of the tests before holds the hand-in at
    // the broker and would deliver it under the first pupil's login at once.
    QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
        .remove(QStringLiteral("classroom/session_%1").arg(Class));
    auto teacher = console(folder.filePath(QStringLiteral("received")));
    QSignalSpy received(teacher.get(), &ClassroomConsole::programReceived);
    // The console's announcement asks for what waits; nothing of the first pupil's comes.
    QTest::qWait(1000);
    QCOMPARE(received.size(), 0);
    p.client->setSignIn(PupilSignIn{Class, 1, broker_.pupilPasswords().value("c03n01")});
    p.client->Connect();
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 5000);
    QCOMPARE(received.first().at(1).toString(), QStringLiteral("c03n01"));
    QTRY_COMPARE_WITH_TIMEOUT(p.client->undelivered(), 0, 5000);
}

// Live and after a reload, a pupil is one row under its login and the roster's name, whatever
// name its computer sends; two pupils sending one name are two rows.
void tst_pupillogins::oneRowPerPupilAfterAReload() {
    QTemporaryDir folder;
    ClassGrades live;
    live.setRoster(roster_);
    {
        auto teacher = console(folder.path(), 100);
        connect(teacher.get(), &ClassroomConsole::programReceived, &live,
                qOverload<const QDateTime&, const QString&, const QString&, const QStringList&,
                          const QString&>(&ClassGrades::add));
        QSignalSpy received(teacher.get(), &ClassroomConsole::programReceived);
        TestPupil one = pupil(1, broker_.pupilPasswords().value(QStringLiteral("c03n01")),
                              QStringLiteral("同じ 名前"));
        TestPupil two = pupil(2, broker_.pupilPasswords().value(QStringLiteral("c03n02")),
                              QStringLiteral("同じ 名前"));
        one.client->SendProgram({QStringLiteral("出力  1  ON")});
        two.client->SendProgram({QStringLiteral("出力  2  ON")});
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 5000);
        QTest::qWait(1100);
        one.client->SendProgram({QStringLiteral("出力  1  OFF")});
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, 5000);
    }
    ClassGrades reloaded;
    reloaded.setRoster(roster_);
    reloaded.loadFolder(folder.path());
    for (const ClassGrades* grades : {&live, &reloaded}) {
        QCOMPARE(grades->names(),
                 QStringList({QStringLiteral("c03n01"), QStringLiteral("c03n02")}));
        QCOMPARE(grades->pupil(QStringLiteral("c03n01"))->name, QStringLiteral("山田 太郎"));
        QCOMPARE(grades->pupil(QStringLiteral("c03n01"))->versions.size(), 2);
        QCOMPARE(grades->pupil(QStringLiteral("c03n02"))->number, 2);
    }
}

// The window's roster: a bad file says why and changes nothing; a good one makes a login for
// each pupil, and the cards come out as an A4 PDF that pdftotext reads back, private to the
// account.
void tst_pupillogins::rosterWindowImportsAndPrintsCards() {
    QTemporaryDir folder;
    const QString brokerFolder = folder.filePath(QStringLiteral("broker"));
    RosterDialog dialog(brokerFolder, 5);
    const QString bad = folder.filePath(QStringLiteral("bad.csv"));
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::WriteOnly));
    badFile.write("出席番号,名前\n1,あ\nx,い\n");
    badFile.close();
    QVERIFY(!dialog.importCsv(bad));
    QVERIFY2(dialog.lblStatus->text().contains(
                 QStringLiteral("3 行目: 出席番号「x」が数ではありません")),
             qPrintable(dialog.lblStatus->text()));
    QVERIFY(!dialog.roster());
    QVERIFY(!QFile::exists(brokerFolder + QStringLiteral("/passwd")));

    const QString good = folder.filePath(QStringLiteral("good.csv"));
    QFile goodFile(good);
    QVERIFY(goodFile.open(QIODevice::WriteOnly));
    goodFile.write(*EncodeCp932(QStringLiteral("出席番号,名前\r\n1,山田 太郎\r\n2,佐藤 花子\r\n")));
    goodFile.close();
    QVERIFY(dialog.importCsv(good));
    QCOMPARE(dialog.passwords().size(), 2);
    QVERIFY(dialog.addPupil(7, QStringLiteral("鈴木 七海")));
    const QByteArray before = dialog.passwords().value(QStringLiteral("c05n01"));
    QVERIFY(dialog.resetPassword(QStringLiteral("c05n01")));
    QVERIFY(dialog.passwords().value(QStringLiteral("c05n01")) != before);
    QVERIFY(dialog.removePupil(QStringLiteral("c05n02")));
    QFile passwd(brokerFolder + QStringLiteral("/passwd"));
    QVERIFY(passwd.open(QIODevice::ReadOnly));
    const QByteArray hashes = passwd.readAll();
    QVERIFY(hashes.contains("c05n01:$") && hashes.contains("c05n07:$"));
    QVERIFY(!hashes.contains("c05n02:"));
    for (const QByteArray& password : dialog.passwords())
        QVERIFY(!hashes.contains(password));

    const QString pdf = folder.filePath(QStringLiteral("cards.pdf"));
    QVERIFY2(dialog.printCards(pdf), qPrintable(dialog.lblStatus->text()));
    QVERIFY(IsPrivate(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected :
         {QStringLiteral("５組"), QStringLiteral("出席番号 7"), QStringLiteral("山田 太郎"),
          QStringLiteral("鈴木 七海"), QStringLiteral("c05n01"), QStringLiteral("c05n07"),
          QString::fromLatin1(dialog.passwords().value(QStringLiteral("c05n01"))),
          QString::fromLatin1(dialog.passwords().value(QStringLiteral("c05n07"))),
          QStringLiteral("QR コード")})
        QVERIFY2(read.contains(expected), qPrintable(expected + QStringLiteral(" in ") + read));
    QVERIFY(!read.contains(QStringLiteral("佐藤 花子")));
}

QTEST_MAIN(tst_pupillogins)
#include "tst_pupillogins.moc"
