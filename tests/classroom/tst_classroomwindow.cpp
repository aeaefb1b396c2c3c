// The teacher's class server window on the offscreen platform. It makes its logins, starts
// its own Mosquitto on a free loopback port and steers the class; pupils are the real
// clients of the pupils' program.
#include "layout/Fonts.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "platform/ListBoxEx.h"
#include "tests/TestPupil.h"
#include "tools/ClassroomWindow.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

using Pupil = TestPupil;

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
    void pupilSettingsFile();
    void quitEndsTheServer();

private:
    Pupil pupil(const QString& name);

    QTemporaryDir dir_;
    std::unique_ptr<ClassroomWindow> window_;
    int port_ = 0;
    const QString classPassword_ = QStringLiteral("クラスの合言葉 3");
};

void tst_classroomwindow::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    port_ = probe.serverPort();
    probe.close();

    ClassroomWindow::Options options;
    options.brokerFolder = dir_.filePath(QStringLiteral("broker"));
    options.dataFolder = dir_.filePath(QStringLiteral("data"));
    window_ = std::make_unique<ClassroomWindow>(options);
    window_->show();
    window_->cboClass->setCurrentIndex(4);
    window_->txtTeacher->setText(QStringLiteral("sensei"));
    window_->txtPassword->setText(QStringLiteral("教師の pass word"));
    window_->txtClassPassword->setText(classPassword_);
    window_->txtDescription->setText(QStringLiteral("４組 理科室"));
    window_->txtListen->setText(QStringLiteral("127.0.0.1"));
    window_->spnPort->setValue(port_);
}

Pupil tst_classroomwindow::pupil(const QString& name) {
    return StartPupil(QStringLiteral("127.0.0.1"), port_, 4, classPassword_.toUtf8(), name, true);
}

// First use: the logins are made from the window, the broker runs as its child on the port
// chosen, and the window says where it listens.
void tst_classroomwindow::startsItsOwnServer() {
    QTest::mouseClick(window_->cmdOwnServer, Qt::LeftButton);
    QCOMPARE(window_->broker().state(), QProcess::Running);
    QVERIFY(window_->console());
    QTRY_VERIFY2_WITH_TIMEOUT(window_->console()->session().isConnected(),
                              qPrintable(window_->txtLog->toPlainText()), 10000);
    QTRY_VERIFY(window_->lblServer->text().contains(
        QStringLiteral("127.0.0.1:%1 で待っています").arg(port_)));
    QVERIFY(window_->lblFolder->text().contains(dir_.filePath(QStringLiteral("data/received04"))));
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

void tst_classroomwindow::pupilSettingsFile() {
    const QString path = dir_.filePath(QStringLiteral("zeko.conf"));
    window_->txtHost->setText(QStringLiteral("192.168.1.10"));
    QVERIFY(window_->writePupilSettings(path));
    QVERIFY(!(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
    QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("network/ip_address")).toString(),
             QStringLiteral("192.168.1.10"));
    QCOMPARE(written.value(QStringLiteral("network/port")).toInt(), port_);
    QCOMPARE(written.value(QStringLiteral("network/class_password")).toString(), classPassword_);
    QVERIFY(window_->txtLog->toPlainText().contains(QStringLiteral("/etc/xdg/zeko/zeko.conf")));
    QVERIFY(!window_->txtLog->toPlainText().contains(classPassword_));
}

void tst_classroomwindow::quitEndsTheServer() {
    Pupil p = pupil(QStringLiteral("さいご"));
    QCOMPARE(window_->broker().state(), QProcess::Running);
    QTest::mouseClick(window_->cmdQuit, Qt::LeftButton);
    QVERIFY(!window_->isVisible());
    QCOMPARE(window_->broker().state(), QProcess::NotRunning);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port_));
    QVERIFY(!socket.waitForConnected(1000));
    // The pupils heard the end before the server went.
    QTRY_VERIFY(p.numbers().contains(999));
}

QTEST_MAIN(tst_classroomwindow)
#include "tst_classroomwindow.moc"
