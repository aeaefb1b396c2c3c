// The teacher's class server window on the offscreen platform. It makes its logins, starts
// its own Mosquitto on a free loopback port and steers the class; pupils are the real
// clients of the pupils' program.
#include "layout/Fonts.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/SenderName.h"
#include "platform/ListBoxEx.h"
#include "tests/TestPupil.h"
#include "tools/ClassroomWindow.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Pupil = TestPupil;

// Answers the next message box with the button given once it is open, keeping its text.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (text)
            *text = box->text();
        poll->deleteLater();
        box->button(button)->click();
    });
    poll->start();
}

int FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Every control a teacher sets up a class with.
QList<QWidget*> SetUpControls(const ClassroomWindow& w) {
    return {w.cboClass, w.txtTeacher, w.txtPassword, w.txtClassPassword, w.txtHost,
            w.spnPort,  w.txtListen,  w.cmdConnect,  w.cmdOwnServer};
}

} // namespace

class tst_classroomwindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsItsOwnServer();
    void presenceFollowsThePupils();
    void handedInProgramIsListedAndPreviewed();
    void openAndCloseReachThePupils();
    void sendToTheClassReachesEveryPupil();
    void newHandInIsSelectedFromItsFirstLine();
    void sendBackReachesThatPupilAlone();
    void refusedPupilIsToldOnceInJapanese();
    void pupilSettingsFile();
    void pupilAddressIsOneOfThisComputers();
    void openFolderWithoutAnOpener();
    void quitAsksWhilePupilsAreConnected();
    void restartBringsBackTheServerAndTheHandIns();
    void takenPortAndForeignBrokerAreRefused();
    void stopConnectingFreesTheFields();
    void wrongTeacherPasswordEndsTheOwnServer();
    void teacherConnectsPastAFullPupilListener_data();
    void teacherConnectsPastAFullPupilListener();

private:
    Pupil pupil(const QString& name);
    std::unique_ptr<ClassroomWindow> freshWindow(const QString& name, int port);

    QTemporaryDir dir_;
    std::unique_ptr<ClassroomWindow> window_;
    int port_ = 0;
    const QString classPassword_ = QStringLiteral("クラスの合言葉 3");
};

void tst_classroomwindow::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    port_ = FreePort();
    QVERIFY(port_ > 0);
    window_ = freshWindow({}, port_);
    window_->txtDescription->setText(QStringLiteral("４組 理科室"));
}

Pupil tst_classroomwindow::pupil(const QString& name) {
    return StartPupil(QStringLiteral("127.0.0.1"), port_, 4, classPassword_.toUtf8(), name, true);
}

// First use: the logins are made from the window, the broker runs as its child on the port
// chosen, and the window says where it listens.
void tst_classroomwindow::startsItsOwnServer() {
    // An ordinary account's PATH on Debian, which leaves out /usr/sbin, mosquitto's place.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/usr/local/bin:/usr/bin:/bin");
    QTest::mouseClick(window_->cmdOwnServer, Qt::LeftButton);
    qputenv("PATH", path);
    QCOMPARE(window_->broker().state(), QProcess::Running);
    QTRY_VERIFY(window_->console());
    QTRY_VERIFY2_WITH_TIMEOUT(window_->console()->session().isConnected(),
                              qPrintable(window_->txtLog->toPlainText()), 10000);
    QTRY_VERIFY(window_->lblServer->text().contains(
        QStringLiteral("127.0.0.1:%1 で待っています").arg(port_)));
    QVERIFY(window_->lblFolder->text().contains(dir_.filePath(QStringLiteral("data/received04"))));
    // What the pupils' computers need, in large type.
    QVERIFY(window_->lblPupilAddress->isVisible());
    QVERIFY2(window_->lblPupilAddress->text().contains(
                 QStringLiteral("127.0.0.1  ポート %1").arg(port_)),
             qPrintable(window_->lblPupilAddress->text()));
    QVERIFY(window_->lblPupilAddress->font().pointSize() >= 2 * window_->font().pointSize());
    // The console has a listener of its own, the socket in the private folder.
    QCOMPARE(window_->console()->session().port(), 0);
    const QString log = window_->txtLog->toPlainText();
    QVERIFY2(!log.contains(QStringLiteral("recommended to replace")) &&
                 !log.contains(QStringLiteral("deprecated")),
             qPrintable(log));
    // The passwords are kept as hashes only.
    QFile passwd(dir_.filePath(QStringLiteral("broker/passwd")));
    QVERIFY(passwd.open(QIODevice::ReadOnly));
    const QByteArray hashes = passwd.readAll();
    QVERIFY(hashes.contains("sensei:") && hashes.contains("class04:"));
    QVERIFY(!hashes.contains(classPassword_.toUtf8()) && !hashes.contains("pass word"));
}

void tst_classroomwindow::presenceFollowsThePupils() {
    QCOMPARE(window_->lstPupils->topLevelItemCount(), 0);
    Pupil taro = pupil(QStringLiteral("たろう"));
    Pupil hanako = pupil(QStringLiteral("はなこ"));
    QTRY_COMPARE(window_->lstPupils->topLevelItemCount(), 2);
    QStringList names;
    for (int i = 0; i < 2; ++i)
        names.append(window_->lstPupils->topLevelItem(i)->text(0));
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("たろう"), QStringLiteral("はなこ")}));
    QVERIFY(!window_->lstPupils->topLevelItem(0)->text(1).isEmpty());
    taro.client.reset(); // the connection drops: its will clears its presence
    QTRY_COMPARE(window_->lstPupils->topLevelItemCount(), 1);
    QCOMPARE(window_->lstPupils->topLevelItem(0)->text(0), QStringLiteral("はなこ"));
    // The log says it in words, once each.
    const QString log = window_->txtLog->toPlainText();
    QCOMPARE(log.count(QStringLiteral("たろう さんがつながりました。")), 1);
    QCOMPARE(log.count(QStringLiteral("はなこ さんがつながりました。")), 1);
    QCOMPARE(log.count(QStringLiteral("たろう さんが抜けました。")), 1);
    QVERIFY(!log.contains(QStringLiteral("はなこ さんが抜けました。")));
    // The broker's own lines stay behind "詳しく".
    QVERIFY2(!log.contains(QStringLiteral("New client connected")), qPrintable(log));
    QVERIFY(window_->txtDetails->toPlainText().contains(QStringLiteral("New client connected")));
    QVERIFY(!window_->txtDetails->isVisible());
    window_->chkDetails->click();
    QVERIFY(window_->txtDetails->isVisible());
    window_->chkDetails->click();
}

void tst_classroomwindow::handedInProgramIsListedAndPreviewed() {
    Pupil jiro = pupil(QStringLiteral("じろう"));
    const QStringList lines{QStringLiteral("出力  1  ON"), QStringLiteral("時間  1 秒"),
                            QStringLiteral("飛べ  1 行へ")};
    jiro.client->SendProgram(lines);
    QTRY_COMPARE(window_->lstReceived->topLevelItemCount(), 1);
    QTreeWidgetItem* item = window_->lstReceived->topLevelItem(0);
    QCOMPARE(item->text(1), QStringLiteral("じろう"));
    QCOMPARE(item->text(2), QStringLiteral("3"));
    window_->lstReceived->setCurrentItem(item);
    // The pupils' view: the lines with the jump drawn beside them, then the blank row.
    ListBoxEx& preview = *window_->lstPreview;
    QCOMPARE(preview.rowCount(), 4);
    QVERIFY(preview.rowText(0).startsWith(QStringLiteral("┌")));
    QVERIFY(preview.rowText(0).endsWith(lines[0]));
    QVERIFY(preview.rowText(2).startsWith(QStringLiteral("└")));
    QCOMPARE(preview.font().family(), JapaneseFixedFamily());
    QCOMPARE(QDir(dir_.filePath(QStringLiteral("data/received04")))
                 .entryList({QStringLiteral("*.zkw")}, QDir::Files)
                 .size(),
             1);
}

// Whatever the teacher was looking at, a new hand-in is selected and shown from its first line.
void tst_classroomwindow::newHandInIsSelectedFromItsFirstLine() {
    Pupil kenta = pupil(QStringLiteral("けんた"));
    QStringList longer;
    for (int i = 1; i <= 20; ++i)
        longer.append(QStringLiteral("出力  %1  ON").arg(i % 8 + 1));
    kenta.client->SendProgram(longer);
    QTRY_COMPARE(window_->lstReceived->topLevelItemCount(), 2);
    QCOMPARE(window_->lstReceived->currentItem(), window_->lstReceived->topLevelItem(0));
    QCOMPARE(window_->lstPreview->rowCount(), 20);
    // The teacher reads the older one, scrolled to its end.
    window_->lstReceived->setCurrentItem(window_->lstReceived->topLevelItem(1));
    window_->lstReceived->setCurrentItem(window_->lstReceived->topLevelItem(0));
    window_->lstPreview->scrollToBottom();
    window_->lstPreview->selectRow(19);
    QVERIFY(window_->lstPreview->verticalScrollBar()->value() > 0);

    Pupil yuki = pupil(QStringLiteral("ゆき"));
    yuki.client->SendProgram(longer.mid(0, 12));
    QTRY_COMPARE(window_->lstReceived->topLevelItemCount(), 3);
    QTreeWidgetItem* newest = window_->lstReceived->topLevelItem(0);
    QCOMPARE(newest->text(1), QStringLiteral("ゆき"));
    QCOMPARE(window_->lstReceived->currentItem(), newest);
    QCOMPARE(window_->lstPreview->rowCount(), 13);
    QCOMPARE(window_->lstPreview->verticalScrollBar()->value(), 0);
    QCOMPARE(window_->lstPreview->currentIndex(), 0);
}

void tst_classroomwindow::openAndCloseReachThePupils() {
    Pupil p = pupil(QStringLiteral("さぶろう"));
    QTRY_COMPARE(p.numbers(), QList<int>({220, 621}));
    QVERIFY(window_->cmdNetwork->text().contains(QStringLiteral("使用不可")));
    QTest::mouseClick(window_->cmdNetwork, Qt::LeftButton);
    QTRY_COMPARE(p.numbers(), QList<int>({220, 621, 620}));
    QVERIFY(window_->cmdNetwork->text().contains(QStringLiteral("使用可")));
    QVERIFY(window_->cmdNetwork->isChecked());
    QTest::mouseClick(window_->cmdNetwork, Qt::LeftButton);
    QTRY_COMPARE(p.numbers(), QList<int>({220, 621, 620, 621}));
    QVERIFY(!window_->cmdNetwork->isChecked());
    QCOMPARE(p.messages->at(0).at(1).toString(), QStringLiteral("４組 理科室"));
}

void tst_classroomwindow::sendToTheClassReachesEveryPupil() {
    Pupil a = pupil(QStringLiteral("a"));
    Pupil b = pupil(QStringLiteral("b"));
    QVERIFY(window_->lstReceived->currentItem());
    window_->txtComment->setText(QStringLiteral("これを見て"));
    QTest::mouseClick(window_->cmdSend, Qt::LeftButton);
    QTRY_COMPARE(a.programs->size(), 1);
    QTRY_COMPARE(b.programs->size(), 1);
    for (const QSignalSpy* got : {a.programs.get(), b.programs.get()}) {
        QCOMPARE(got->at(0).at(0).toString(), QStringLiteral("先生"));
        QCOMPARE(got->at(0).at(1).toString(), QStringLiteral("これを見て"));
        QCOMPARE(got->at(0).at(2).toStringList().size(), 3);
    }
}

// The file carries the address the server listens on (the pupils cannot use the "server
// address" field, which belongs to connecting elsewhere) and every account may read it.
// The teacher sends the selected hand-in back to the pupil who handed it in, and to nobody
// else.
void tst_classroomwindow::sendBackReachesThatPupilAlone() {
    Pupil sender = pupil(QStringLiteral("そうた"));
    Pupil other = pupil(QStringLiteral("ほか"));
    // A class login that asks for every pupil's own topic is given none of them.
    MqttSession snoop;
    snoop.setServer(QStringLiteral("127.0.0.1"), port_);
    snoop.setCredentials(QStringLiteral("class04"), classPassword_.toUtf8());
    snoop.setSubscriptions({QStringLiteral("zeko/class/04/direct/#")});
    QSignalSpy snooped(&snoop, &MqttSession::messageArrived);
    QSignalSpy snoopConnected(&snoop, &MqttSession::connected);
    snoop.start();
    QVERIFY(snoopConnected.wait(5000));
    sender.client->SendProgram({QStringLiteral("出力  2  ON"), QStringLiteral("終わり")});
    QTRY_COMPARE(window_->lstReceived->currentItem()->text(1), QStringLiteral("そうた"));
    QTRY_COMPARE(other.programs->size(), 1); // the relay
    QVERIFY(window_->cmdSendBack->isEnabled());
    window_->txtComment->setText(QStringLiteral("2 行目を直そう"));
    QTest::mouseClick(window_->cmdSendBack, Qt::LeftButton);
    QTRY_COMPARE(sender.programs->size(), 1);
    QCOMPARE(sender.programs->at(0).at(1).toString(), QStringLiteral("2 行目を直そう"));
    QCOMPARE(sender.programs->at(0).at(2).toStringList(),
             QStringList({QStringLiteral("出力  2  ON"), QStringLiteral("終わり")}));
    QTest::qWait(500);
    QCOMPARE(other.programs->size(), 1);
    QCOMPARE(snooped.size(), 0);
    // Gone pupils get nothing: the button says so by being off.
    sender.client.reset();
    QTRY_VERIFY(!window_->cmdSendBack->isEnabled());
}

// A pupil computer with the wrong class password retries every few seconds; the teacher is
// told once, in Japanese, and the broker's English stays behind "詳しく".
void tst_classroomwindow::refusedPupilIsToldOnceInJapanese() {
    auto wrong = StartPupil(QStringLiteral("127.0.0.1"), port_, 4, "not the password",
                            QStringLiteral("まちがい"));
    QTRY_VERIFY_WITH_TIMEOUT(
        window_->txtDetails->toPlainText().count(QStringLiteral("not authorised")) >= 3, 10000);
    const QString log = window_->txtLog->toPlainText();
    QVERIFY2(!log.contains(QStringLiteral("not authorised")), qPrintable(log));
    QCOMPARE(log.count(QStringLiteral("127.0.0.1 のパソコンがログインできません")), 1);
    QVERIFY(log.contains(QStringLiteral("クラスのパスワード")));
}

void tst_classroomwindow::pupilSettingsFile() {
    const QString path = dir_.filePath(QStringLiteral("zeko.conf"));
    window_->txtHost->setText(QStringLiteral("192.168.1.10"));
    QVERIFY(window_->writePupilSettings(path));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0644));
    QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("network/ip_address")).toString(),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(written.value(QStringLiteral("network/port")).toInt(), port_);
    QCOMPARE(written.value(QStringLiteral("network/class_password")).toString(), classPassword_);
    QVERIFY(window_->txtLog->toPlainText().contains(QStringLiteral("/etc/xdg/zeko/zeko.conf")));
    QVERIFY(!window_->txtLog->toPlainText().contains(classPassword_));
    // A pupil's client with what the file says reaches the class server.
    MqttNetworkClient reader;
    reader.setClassNumber(4);
    reader.setServer(written.value(QStringLiteral("network/ip_address")).toString(),
                     written.value(QStringLiteral("network/port")).toInt());
    reader.setClassPassword(
        written.value(QStringLiteral("network/class_password")).toString().toUtf8());
    QSignalSpy connected(&reader.session(), &MqttSession::connected);
    reader.Connect();
    QVERIFY(connected.wait(5000));
}

// Listening on every network, the teacher picks which of this computer's addresses the
// pupils use; the file carries that one.
void tst_classroomwindow::pupilAddressIsOneOfThisComputers() {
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

// With no program to open folders, the teacher is told where the folder is.
void tst_classroomwindow::openFolderWithoutAnOpener() {
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toUtf8());
    QTest::mouseClick(window_->cmdOpenFolder, Qt::LeftButton);
    QTRY_VERIFY(
        window_->txtLog->toPlainText().contains(QStringLiteral("受信フォルダを開けません")));
    qputenv("PATH", path);
    QVERIFY(
        window_->txtLog->toPlainText().contains(dir_.filePath(QStringLiteral("data/received04"))));
}

// 終了 with pupils connected asks first; "いいえ" keeps the class going.
void tst_classroomwindow::quitAsksWhilePupilsAreConnected() {
    Pupil p = pupil(QStringLiteral("さいご"));
    QTRY_VERIFY(!window_->console()->pupils().isEmpty());
    QCOMPARE(window_->broker().state(), QProcess::Running);
    QString question;
    AnswerNextBox(QMessageBox::No, &question);
    QTest::mouseClick(window_->cmdQuit, Qt::LeftButton);
    QVERIFY2(question.contains(QStringLiteral("生徒がつながっています")), qPrintable(question));
    QVERIFY(window_->isVisible());
    QCOMPARE(window_->broker().state(), QProcess::Running);
    QVERIFY(window_->console()->session().isConnected());

    AnswerNextBox(QMessageBox::Yes);
    QTest::mouseClick(window_->cmdQuit, Qt::LeftButton);
    QVERIFY(!window_->isVisible());
    QCOMPARE(window_->broker().state(), QProcess::NotRunning);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port_));
    QVERIFY(!socket.waitForConnected(1000));
    // The pupils heard the end before the server went.
    QTRY_VERIFY(p.numbers().contains(999));
}

// The next lesson starts where this one ended: the same port and listening address, and
// the hand-ins kept in the folder listed again, one of them shown from its first line.
void tst_classroomwindow::restartBringsBackTheServerAndTheHandIns() {
    const QStringList files = QDir(dir_.filePath(QStringLiteral("data/received04")))
                                  .entryList({QStringLiteral("*.zkw")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 2);
    window_.reset();
    ClassroomWindow::Options options;
    options.brokerFolder = dir_.filePath(QStringLiteral("broker"));
    options.dataFolder = dir_.filePath(QStringLiteral("data"));
    ClassroomWindow again(options);
    QCOMPARE(again.cboClass->currentIndex(), 4);
    QCOMPARE(again.spnPort->value(), port_);
    QCOMPARE(again.txtListen->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(again.lstReceived->topLevelItemCount(), files.size());
    QStringList names;
    for (int i = 0; i < again.lstReceived->topLevelItemCount(); ++i)
        names.append(again.lstReceived->topLevelItem(i)->text(1));
    QVERIFY(names.contains(QStringLiteral("じろう")) && names.contains(QStringLiteral("そうた")));
    QTreeWidgetItem* newest = again.lstReceived->topLevelItem(0);
    const QStringList lines = newest->data(0, Qt::UserRole).toStringList();
    QVERIFY(!lines.isEmpty());
    QVERIFY(again.lstPreview->rowText(0).endsWith(lines[0]));
}

std::unique_ptr<ClassroomWindow> tst_classroomwindow::freshWindow(const QString& name, int port) {
    const QDir folder(name.isEmpty() ? dir_.path() : dir_.filePath(name));
    ClassroomWindow::Options options;
    options.brokerFolder = folder.filePath(QStringLiteral("broker"));
    options.dataFolder = folder.filePath(QStringLiteral("data"));
    auto w = std::make_unique<ClassroomWindow>(options);
    w->show();
    w->cboClass->setCurrentIndex(4);
    w->txtTeacher->setText(QStringLiteral("sensei"));
    w->txtPassword->setText(QStringLiteral("教師の pass word"));
    w->txtClassPassword->setText(classPassword_);
    w->txtListen->setText(QStringLiteral("127.0.0.1"));
    w->txtHost->setText(QStringLiteral("127.0.0.1"));
    w->spnPort->setValue(port);
    return w;
}

// Another broker on the port (as Debian's own mosquitto service on 1883, without logins):
// the window says so before starting anything and offers a free port; asked to connect
// there, it sees a broker that lets anyone in and keeps the teacher's login from it.
void tst_classroomwindow::takenPortAndForeignBrokerAreRefused() {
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
void tst_classroomwindow::stopConnectingFreesTheFields() {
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
void tst_classroomwindow::wrongTeacherPasswordEndsTheOwnServer() {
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

void tst_classroomwindow::teacherConnectsPastAFullPupilListener_data() {
    QTest::addColumn<bool>("script");
    QTest::newRow("the window starts the class server") << false;
    QTest::newRow("the start script starts it") << true;
}

// One class login may hold every connection the pupils' listener takes; the teacher's
// console still comes in on its own. The broker inherits a small open-file limit, so that
// the test can fill the listener.
void tst_classroomwindow::teacherConnectsPastAFullPupilListener() {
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
        const QString sh = QStringLiteral(ZEKO_SOURCE_DIR "/config/broker/zeko-broker.sh");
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

QTEST_MAIN(tst_classroomwindow)
#include "tst_classroomwindow.moc"
