// The class server window with a roster: the pupils it lists under their 出席番号, and the
// send-back that reaches the pupil after the pupil's program and the window itself have
// started again. The window starts its own Mosquitto on a free loopback port; the pupils are
// the real clients of the pupils' program, each signed in with its own login.
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/NetworkSettings.h"
#include "network/net/Roster.h"
#include "tests/TestPupil.h"
#include "tests/classroom/ClassroomFixture.h"
#include "tools/BrokerSetup.h"
#include "tools/ClassroomWindow.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace ClassroomFixture;

namespace {

constexpr int Class = 4; // the fixture's window serves class 4

QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(column));
    return texts;
}

} // namespace

class tst_rosterwindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pupilsAreListedByTheirNumber();
    void sendBackAfterRestarts();
    void restartOffersTheNetworkAsBefore();

private:
    // The window that ends, and the one that starts after it with what it kept.
    void restartWindow();
    void startServer(bool open = true);
    TestPupil pupil(int number);

    QTemporaryDir dir_;
    int port_ = 0;
    std::unique_ptr<ClassroomWindow> window_;
    QHash<QString, QByteArray> passwords_;
};

// The roster is made before the first lesson, as "名簿..." makes it: three pupils, typed in
// out of their order.
void tst_rosterwindow::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    port_ = FreePort();
    QVERIFY(port_ > 0);
    Roster roster(Class);
    QString error;
    for (const auto& [number, name] :
         {std::pair{3, QStringLiteral("鈴木 次郎")}, std::pair{1, QStringLiteral("山田 太郎")},
          std::pair{12, QStringLiteral("佐藤 花子")}})
        QVERIFY2(roster.add(number, name, &error), qPrintable(error));
    QStringList logins;
    for (const RosterPupil& p : roster.pupils())
        logins.append(p.login);
    BrokerSetup setup(QDir(dir_.path()).filePath(QStringLiteral("broker")));
    QVERIFY2(setup.setRoster(roster, logins, &passwords_, &error), qPrintable(error));
    QCOMPARE(passwords_.size(), 3);
    window_ = FreshWindow(QDir(dir_.path()), port_);
    startServer();
}

void tst_rosterwindow::restartWindow() {
    window_.reset();
    ClassroomWindow::Options options;
    options.brokerFolder = dir_.filePath(QStringLiteral("broker"));
    options.dataFolder = dir_.filePath(QStringLiteral("data"));
    window_ = std::make_unique<ClassroomWindow>(options);
    window_->show();
    window_->txtTeacher->setText(QStringLiteral("sensei"));
    window_->txtPassword->setText(TeacherPassword);
}

void tst_rosterwindow::startServer(bool open) {
    // The broker of a window before may still be going: its port comes free first.
    QVERIFY(QTest::qWaitFor(
        [this] {
            QTcpServer probe;
            return probe.listen(QHostAddress::LocalHost, quint16(port_));
        },
        10000));
    QTest::mouseClick(window_->cmdOwnServer, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window_->console() && window_->console()->session().isConnected(),
                             10000);
    QVERIFY(window_->console()->roster());
    if (open && !window_->cmdNetwork->isChecked())
        window_->cmdNetwork->click();
    QTRY_VERIFY(window_->console()->networkOpen() == open);
}

TestPupil tst_rosterwindow::pupil(int number) {
    const PupilSignIn signIn{Class, number, passwords_.value(Roster::Login(Class, number))};
    // What the pupil's computer sends is not what the teacher sees.
    return ConnectPupil(
        QStringLiteral("127.0.0.1"), port_, Class, QStringLiteral("pc-%1").arg(number),
        [&signIn](MqttNetworkClient& c) { c.setSignIn(signIn); }, 10000);
}

// The list of who is there follows the roster's order, each pupil under its 出席番号 and the
// roster's name, whatever order they came in; one who goes leaves the rest in order.
void tst_rosterwindow::pupilsAreListedByTheirNumber() {
    TestPupil twelve = pupil(12);
    QTRY_COMPARE(window_->lstPupils->topLevelItemCount(), 1);
    TestPupil three = pupil(3);
    TestPupil one = pupil(1);
    QTRY_COMPARE(window_->lstPupils->topLevelItemCount(), 3);
    QCOMPARE(Column(window_->lstPupils, 0),
             QStringList({QStringLiteral("1 山田 太郎"), QStringLiteral("3 鈴木 次郎"),
                          QStringLiteral("12 佐藤 花子")}));
    QCOMPARE(window_->lstPupils->topLevelItem(2)->data(0, Qt::UserRole).toString(),
             QStringLiteral("c04n12"));
    three.client.reset();
    QTRY_COMPARE(window_->lstPupils->topLevelItemCount(), 2);
    QCOMPARE(Column(window_->lstPupils, 0),
             QStringList({QStringLiteral("1 山田 太郎"), QStringLiteral("12 佐藤 花子")}));
    QVERIFY(window_->txtLog->toPlainText().contains(QStringLiteral("鈴木 次郎 さんが抜けました")));
}

// The row of a hand-in belongs to the pupil: "この生徒に送り返す" reaches the pupil after its
// program has started again, and after the window (with its class server) has; the row then
// comes from the folder. A pupil who is not there is said to be away.
void tst_rosterwindow::sendBackAfterRestarts() {
    const QString login = Roster::Login(Class, 3);
    {
        TestPupil first = pupil(3);
        first.client->SendProgram({QStringLiteral("出力  3  ON"), QStringLiteral("終わり")});
        QTRY_VERIFY(window_->lstReceived->currentItem() &&
                    window_->lstReceived->currentItem()->text(1) == u"3 鈴木 次郎");
    }
    QTRY_VERIFY(!window_->console()->presentByKey().contains(login));
    TestPupil again = pupil(3);
    QTRY_VERIFY(window_->console()->presentByKey().contains(login));
    QVERIFY(window_->cmdSendBack->isEnabled());
    window_->txtComment->setText(QStringLiteral("もう一度"));
    QTest::mouseClick(window_->cmdSendBack, Qt::LeftButton);
    QTRY_COMPARE(again.programs->size(), 1);
    QCOMPARE(again.programs->at(0).at(1).toString(), QStringLiteral("もう一度"));
    QCOMPARE(again.programs->at(0).at(2).toStringList(),
             QStringList({QStringLiteral("出力  3  ON"), QStringLiteral("終わり")}));

    // The window ends (and its class server with it) and starts again; the pupil's program
    // stays and connects again by itself.
    restartWindow();
    QCOMPARE(window_->lstReceived->topLevelItemCount(), 1);
    QCOMPARE(window_->lstReceived->topLevelItem(0)->text(1), QStringLiteral("3 鈴木 次郎"));
    startServer();
    QTRY_VERIFY_WITH_TIMEOUT(window_->console()->presentByKey().contains(login), 10000);
    window_->lstReceived->setCurrentItem(window_->lstReceived->topLevelItem(0));
    QVERIFY(window_->cmdSendBack->isEnabled());
    window_->txtComment->setText(QStringLiteral("二回目"));
    QTest::mouseClick(window_->cmdSendBack, Qt::LeftButton);
    QTRY_COMPARE(again.programs->size(), 2);
    QCOMPARE(again.programs->at(1).at(1).toString(), QStringLiteral("二回目"));

    // Away: nothing goes, and the teacher reads why.
    again.client.reset();
    QTRY_VERIFY(!window_->console()->presentByKey().contains(login));
    QTest::mouseClick(window_->cmdSendBack, Qt::LeftButton);
    QVERIFY2(window_->txtLog->toPlainText().contains(
                 QStringLiteral("鈴木 次郎 さんはいまつながっていないので送れません")),
             qPrintable(window_->txtLog->toPlainText()));
}

// A window started again within the lesson offers the network as the teacher left it, and
// never opens it by itself; after a lesson's time it offers nothing.
void tst_rosterwindow::restartOffersTheNetworkAsBefore() {
    const QString offer =
        QStringLiteral("ネットワーク: 使用不可（押すと開く、さっきは開いていました）");
    QVERIFY(window_->console()->networkOpen()); // as the test before left it
    restartWindow();
    startServer(false);
    QCOMPARE(window_->cmdNetwork->text(), offer);
    QVERIFY(
        window_->txtLog->toPlainText().contains(QStringLiteral("ネットワークを開いていました")));
    QTest::qWait(300);
    QVERIFY(!window_->console()->networkOpen());
    window_->cmdNetwork->click();
    QTRY_VERIFY(window_->console()->networkOpen());
    QCOMPARE(window_->cmdNetwork->text(), QStringLiteral("ネットワーク: 使用可（押すと閉じる）"));

    // Four hours on, the lesson is over.
    QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
        .setValue(QStringLiteral("classroom/network_at"),
                  QDateTime::currentDateTime().addSecs(-4 * 3600));
    restartWindow();
    startServer(false);
    QCOMPARE(window_->cmdNetwork->text(), QStringLiteral("ネットワーク: 使用不可（押すと開く）"));
}

QTEST_MAIN(tst_rosterwindow)
#include "tst_rosterwindow.moc"
