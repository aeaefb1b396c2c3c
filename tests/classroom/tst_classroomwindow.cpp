// The teacher's class server window on the offscreen platform. It makes its logins, starts
// its own Mosquitto on a free loopback port and steers the class; pupils are the real
// clients of the pupils' program.
#include "layout/Fonts.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/SenderName.h"
#include "platform/ListBoxEx.h"
#include "tests/TestPupil.h"
#include "tests/classroom/ClassroomFixture.h"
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
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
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
using namespace ClassroomFixture;

// The teacher opens the network for hand-ins and closes it again at the end, so that the next
// test finds the window as it started.
struct OpenNetwork {
    explicit OpenNetwork(ClassroomWindow& window) : window(window) {
        if (!window.cmdNetwork->isChecked())
            window.cmdNetwork->click();
        if (!QTest::qWaitFor([&window] { return window.console()->networkOpen(); }))
            qWarning("the network did not open");
    }
    ~OpenNetwork() {
        if (window.cmdNetwork->isChecked())
            window.cmdNetwork->click();
    }
    ClassroomWindow& window;
};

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
    void relayStartsOffAndIsKept();
    void sendBackReachesThatPupilAlone();
    void refusedPupilIsToldOnceInJapanese();
    void pupilSettingsFile();
    void openFolderWithoutAnOpener();
    void quitAsksWhilePupilsAreConnected();
    void restartBringsBackTheServerAndTheHandIns();

private:
    Pupil pupil(const QString& name);
    std::unique_ptr<ClassroomWindow> freshWindow(const QString& name, int port);

    QTemporaryDir dir_;
    std::unique_ptr<ClassroomWindow> window_;
    int port_ = 0;
    const QString classPassword_ = ClassPassword;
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
    // Stamped with the clock time, not seconds since 1970.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9] "))
                .match(window_->txtDetails->toPlainText())
                .hasMatch());
    QVERIFY(!window_->txtDetails->isVisible());
    window_->chkDetails->click();
    QVERIFY(window_->txtDetails->isVisible());
    window_->chkDetails->click();
}

void tst_classroomwindow::handedInProgramIsListedAndPreviewed() {
    const OpenNetwork open(*window_);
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
    const QDir received(dir_.filePath(QStringLiteral("data/received04")));
    QCOMPARE(received.entryList({QStringLiteral("*.zkw")}, QDir::Files).size(), 1);
    // The teacher's alone: no other account on the computer reads the pupils' programs.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(received.path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    const QString file = received.filePath(received.entryList({QStringLiteral("*.zkw")}).at(0));
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
}

// Whatever the teacher was looking at, a new hand-in is selected and shown from its first line.
void tst_classroomwindow::newHandInIsSelectedFromItsFirstLine() {
    const OpenNetwork open(*window_);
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

// The relay is off until the teacher turns it on: a hand-in reaches no classmate. Turned on,
// the next one does, and the window keeps the choice for its next start.
void tst_classroomwindow::relayStartsOffAndIsKept() {
    const OpenNetwork open(*window_);
    QVERIFY(!window_->chkRelay->isChecked());
    Pupil sender = pupil(QStringLiteral("りく"));
    Pupil other = pupil(QStringLiteral("うみ"));
    const int listed = window_->lstReceived->topLevelItemCount();
    sender.client->SendProgram({QStringLiteral("出力  3  ON")});
    QTRY_COMPARE(window_->lstReceived->topLevelItemCount(), listed + 1);
    QTest::qWait(300);
    QCOMPARE(other.programs->size(), 0);
    QTest::mouseClick(window_->chkRelay, Qt::LeftButton);
    QVERIFY(window_->chkRelay->isChecked());
    sender.client->SendProgram({QStringLiteral("出力  4  ON")});
    QTRY_COMPARE(other.programs->size(), 1);
    QCOMPARE(other.programs->at(0).at(0).toString(), QStringLiteral("りく"));
    QVERIFY(QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
                .value(QStringLiteral("classroom/relay"))
                .toBool());
}

// The file carries the address the server listens on (the pupils cannot use the "server
// address" field, which belongs to connecting elsewhere) and every account may read it.
// The teacher sends the selected hand-in back to the pupil who handed it in, and to nobody
// else.
void tst_classroomwindow::sendBackReachesThatPupilAlone() {
    const OpenNetwork open(*window_);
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
    // Gone pupils get nothing, and the teacher is told why.
    sender.client.reset();
    QTRY_VERIFY(!window_->console()->presentByKey().contains(QStringLiteral("そうた")));
    QTest::mouseClick(window_->cmdSendBack, Qt::LeftButton);
    QVERIFY(window_->txtLog->toPlainText().contains(
        QStringLiteral("そうた さんはいまつながっていないので送れません。")));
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
    QCOMPARE(written.value(QStringLiteral("class/last")).toInt(), 4); // the class proposed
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
    // The teacher's login the server keeps, not the account's name.
    QCOMPARE(again.txtTeacher->text(), QStringLiteral("sensei"));
    QCOMPARE(again.spnPort->value(), port_);
    QCOMPARE(again.txtListen->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(again.chkRelay->isChecked()); // as the teacher left it
    // One row per pupil: a pupil who handed in twice has two files and one row.
    QSet<QString> pupils;
    for (const QString& f : files)
        pupils.insert(
            f.section(u'_', 1).remove(QRegularExpression(QStringLiteral("(-\\d+)?\\.zkw$"))));
    QVERIFY2(again.lstReceived->topLevelItemCount() == pupils.size(), qPrintable(files.join(u' ')));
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
    return FreshWindow(QDir(name.isEmpty() ? dir_.path() : dir_.filePath(name)), port);
}

QTEST_MAIN(tst_classroomwindow)
#include "tst_classroomwindow.moc"
