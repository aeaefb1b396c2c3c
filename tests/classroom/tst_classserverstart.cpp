// The class server window's set-up on the offscreen platform, each case in a fresh window with
// folders of its own: the address the pupils use, a port that is taken or a broker that lets
// anyone in, a stop while connecting, a wrong teacher's password and a full pupils' listener.
// Every class server is a real Mosquitto started by the window or by the start script.
#include "network/net/ClassroomConsole.h"
#include "network/net/SenderName.h"
#include "tests/TestPaths.h"
#include "tests/classroom/ClassroomFixture.h"
#include "tools/ClassroomWindow.h"
#include <QLabel>
#include <QNetworkInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <memory>
#include <sys/resource.h>

using namespace ClassroomFixture;

class tst_classserverstart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pupilAddressIsOneOfThisComputers();
    void takenPortAndForeignBrokerAreRefused();
    void stopConnectingFreesTheFields();
    void wrongTeacherPasswordEndsTheOwnServer();
    void teacherConnectsPastAFullPupilListener_data();
    void teacherConnectsPastAFullPupilListener();

private:
    std::unique_ptr<ClassroomWindow> freshWindow(const QString& name, int port) {
        return FreshWindow(QDir(dir_.filePath(name)), port);
    }

    QTemporaryDir dir_;
    const QString classPassword_ = ClassPassword;
};

void tst_classserverstart::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
}

// Listening on every network, the teacher picks which of this computer's addresses the
// pupils use; the file carries that one.
void tst_classserverstart::pupilAddressIsOneOfThisComputers() {
    auto w = freshWindow(QStringLiteral("addresses"), FreePort());
    w->txtListen->setText(QStringLiteral("0.0.0.0"));
    QVERIFY(w->cboPupilAddress->isEnabled());
    QVERIFY(w->cboPupilAddress->count() > 0);
    QStringList mine;
    bool beyondLoopback = false;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        mine.append(a.toString().section(QLatin1Char('%'), 0, 0));
        beyondLoopback = beyondLoopback || (!a.isLoopback() && !a.isLinkLocal());
    }
    for (int i = 0; i < w->cboPupilAddress->count(); ++i) {
        const QString a = w->cboPupilAddress->itemText(i);
        QVERIFY2(mine.contains(a), qPrintable(a));
        QVERIFY2(!beyondLoopback || !QHostAddress(a).isLoopback(), qPrintable(a));
    }
    w->cboPupilAddress->setCurrentIndex(w->cboPupilAddress->count() - 1);
    const QString path = dir_.filePath(QStringLiteral("addresses.conf"));
    QVERIFY(w->writePupilSettings(path));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("network/ip_address")),
             w->cboPupilAddress->currentText());
    // A listening address of its own is the only one the pupils can use.
    w->txtListen->setText(QStringLiteral("127.0.0.1"));
    QVERIFY(!w->cboPupilAddress->isEnabled());
    QCOMPARE(w->pupilAddress(), QStringLiteral("127.0.0.1"));
}

// Another broker on the port (as Debian's own mosquitto service on 1883, without logins):
// the window says so before starting anything and offers a free port; asked to connect
// there, it sees a broker that lets anyone in and keeps the teacher's login from it.
void tst_classserverstart::takenPortAndForeignBrokerAreRefused() {
    const int taken = FreePort();
    QFile conf(dir_.filePath(QStringLiteral("foreign.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("user %1\nlistener %2 127.0.0.1\nallow_anonymous true\n")
                   .arg(LoginName())
                   .arg(taken)
                   .toUtf8());
    conf.close();
    QProcess foreign;
    foreign.setProcessChannelMode(QProcess::MergedChannels);
    foreign.setStandardOutputFile(QProcess::nullDevice());
    foreign.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
    QVERIFY(foreign.waitForStarted(5000));
    auto stopForeign = qScopeGuard([&foreign] {
        foreign.kill();
        foreign.waitForFinished(5000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), quint16(taken));
            return s.waitForConnected(200);
        }(),
        10000);

    auto w = freshWindow(QStringLiteral("taken"), taken);
    QTest::mouseClick(w->cmdOwnServer, Qt::LeftButton);
    QCOMPARE(w->broker().state(), QProcess::NotRunning);
    QVERIFY(!w->console());
    QVERIFY2(w->lblServer->text().contains(
                 QStringLiteral("ポート %1 はほかのプログラムが使っています").arg(taken)),
             qPrintable(w->lblServer->text()));
    const int offered = w->spnPort->value();
    QVERIFY(offered != taken);
    QVERIFY(w->lblServer->text().contains(QStringLiteral("空いているポート %1").arg(offered)));
    // What follows: the pupils' file made and installed again, or the port freed.
    QVERIFY(w->lblServer->text().contains(
        QStringLiteral("「生徒用の設定ファイルを作る...」で作り直し")));
    QVERIFY(
        w->lblServer->text().contains(QStringLiteral("sudo systemctl disable --now mosquitto")));
    QTcpServer check;
    QVERIFY(check.listen(QHostAddress::LocalHost, quint16(offered)));
    check.close();

    w->spnPort->setValue(taken);
    QTest::mouseClick(w->cmdConnect, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->lblServer->text().contains(QStringLiteral("誰でも接続できる")),
                             10000);
    QTest::qWait(500);
    QVERIFY(!w->console());
    QVERIFY(!w->cmdNetwork->isEnabled());
    QVERIFY(!w->cmdSend->isEnabled());
    QVERIFY(w->cmdConnect->isEnabled());
}

// A mistyped port leaves the window trying; "接続をやめる" gives every field back.
void tst_classserverstart::stopConnectingFreesTheFields() {
    auto w = freshWindow(QStringLiteral("stop"), FreePort());
    QVERIFY(!w->cmdDisconnect->isEnabled());
    QTest::mouseClick(w->cmdConnect, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->lblServer->text().contains(QStringLiteral("再試行中")), 10000);
    for (QWidget* control : SetUpControls(*w))
        QVERIFY(!control->isEnabled());
    QVERIFY(w->cmdDisconnect->isEnabled());
    QTest::mouseClick(w->cmdDisconnect, Qt::LeftButton);
    for (QWidget* control : SetUpControls(*w))
        QVERIFY2(control->isEnabled(), qPrintable(control->metaObject()->className()));
    QVERIFY(!w->cmdDisconnect->isEnabled());
    QVERIFY(!w->console());
}

// A wrong teacher's password on a later start: the server refuses it, the window ends the
// broker it started and gives the fields back for another try.
void tst_classserverstart::wrongTeacherPasswordEndsTheOwnServer() {
    auto w = freshWindow(QStringLiteral("wrongpassword"), FreePort());
    QTest::mouseClick(w->cmdOwnServer, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->console() && w->console()->session().isConnected(), 10000);
    QTest::mouseClick(w->cmdDisconnect, Qt::LeftButton);
    QCOMPARE(w->broker().state(), QProcess::NotRunning);

    w->txtPassword->setText(QStringLiteral("not the teacher's"));
    QTest::mouseClick(w->cmdOwnServer, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w->lblServer->text().contains(QStringLiteral("ログインを拒否")),
                             10000);
    QTRY_COMPARE(w->broker().state(), QProcess::NotRunning);
    QVERIFY(!w->console());
    for (QWidget* control : SetUpControls(*w))
        QVERIFY2(control->isEnabled(), qPrintable(w->lblServer->text()));
}

void tst_classserverstart::teacherConnectsPastAFullPupilListener_data() {
    QTest::addColumn<bool>("script");
    QTest::newRow("the window starts the class server") << false;
    QTest::newRow("the start script starts it") << true;
}

// One class login may hold every connection the pupils' listener takes; the teacher's
// console still comes in on its own. The broker inherits a small open-file limit, so that
// the test can fill the listener.
void tst_classserverstart::teacherConnectsPastAFullPupilListener() {
    QFETCH(bool, script);
    const int port = FreePort();
    const QString name = script ? QStringLiteral("hogscript") : QStringLiteral("hog");
    const BrokerSetup setup(dir_.filePath(name + QStringLiteral("/broker")));
    std::unique_ptr<ClassroomWindow> w;
    QProcess started;
    auto stop = qScopeGuard([&started] {
        started.kill();
        started.waitForFinished(5000);
    });
    if (script) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEKO_BROKER_DIR"), setup.folder());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        const QString sh = SourcePath(QStringLiteral("config/broker/zeko-broker.sh"));
        const auto run = [&](const QStringList& arguments, const QByteArray& password) {
            QTemporaryFile file;
            if (!file.open() || file.write(password + '\n') < 0 || !file.flush())
                return false;
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral("bash"),
                    QStringList{sh} + arguments +
                        QStringList{QStringLiteral("--password-file"), file.fileName()});
            return p.waitForFinished(20000) && p.exitCode() == 0;
        };
        QVERIFY(run({QStringLiteral("passwd"), QStringLiteral("--user"), QStringLiteral("sensei")},
                    QByteArrayLiteral("教師の pass word")));
        QVERIFY(run({QStringLiteral("class"), QStringLiteral("4")}, classPassword_.toUtf8()));
        started.setProcessEnvironment(env);
        started.setProcessChannelMode(QProcess::MergedChannels);
        started.setStandardOutputFile(QProcess::nullDevice());
        started.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"),
                       QStringLiteral("ulimit -n 200 && exec bash \"$0\" start --port %1 "
                                      "--address 127.0.0.1")
                           .arg(port),
                       sh});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(setup.teacherSocket()), 10000);
    } else {
        w = freshWindow(name, port);
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 200;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &small), 0);
        QTest::mouseClick(w->cmdOwnServer, Qt::LeftButton);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        QCOMPARE(w->broker().state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(w->console() && w->console()->session().isConnected(), 10000);
    }

    const auto connection = [port, this](const QString& user) {
        auto s = std::make_unique<MqttSession>();
        s->setServer(QStringLiteral("127.0.0.1"), port);
        s->setCredentials(user, classPassword_.toUtf8());
        s->setRetryDelays(100, 1000);
        QSignalSpy connected(s.get(), &MqttSession::connected);
        s->start();
        if (!connected.wait(3000))
            s->stop(0);
        return s;
    };
    std::vector<std::unique_ptr<MqttSession>> hog;
    for (int i = 0; i < 200; ++i) {
        hog.push_back(connection(QStringLiteral("class04")));
        if (!hog.back()->isConnected())
            break;
    }
    // The listener is full: the last one was turned away, well before 200.
    QVERIFY(hog.size() > 100 && hog.size() < 200);
    QVERIFY(!hog.back()->isConnected());
    QVERIFY(!connection(QStringLiteral("class04"))->isConnected());

    ClassroomConsole::Options o;
    o.classNumber = 4;
    o.host = setup.teacherSocket();
    o.port = 0;
    o.user = QStringLiteral("sensei");
    o.password = QByteArrayLiteral("教師の pass word");
    o.folder = dir_.filePath(name + QStringLiteral("/second"));
    o.clientId = QStringLiteral("zeko-console-04-second");
    ClassroomConsole second(o);
    QSignalSpy connected(&second.session(), &MqttSession::connected);
    second.start();
    QVERIFY(connected.wait(5000));
    if (w)
        QVERIFY(w->console()->session().isConnected());
    second.finish();
    hog.clear();
}

QTEST_MAIN(tst_classserverstart)
#include "tst_classserverstart.moc"
