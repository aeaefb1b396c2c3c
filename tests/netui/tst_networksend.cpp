// What the pupil is told on sending, and what the class server says to the window.
#include "tests/WindowControls.h"
#include "tests/netui/networklink_helper.h"
#include <QInputDialog>

class tst_networksend : public NetworkLinkTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void sendRefusals_data();
    void sendRefusals();
    void serverMessages();

private:
    std::unique_ptr<Room> sendRoom_;
};

void tst_networksend::sendRefusals_data() {
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("message"); // "" when the program goes out

    const QString out = QStringLiteral("出力  1  ON");
    const QString my = QStringLiteral("マイ命令  A.zkw");
    QTest::newRow("empty, no network") << QStringList() << false << NoProgram;
    QTest::newRow("empty, network") << QStringList() << true << NoProgram;
    QTest::newRow("no network") << QStringList{out} << false << NoNetwork;
    QTest::newRow("my-command, no network") << QStringList{out, my} << false << NoNetwork;
    QTest::newRow("my-command, network") << QStringList{out, my} << true << NoMyCommand;
    // Said after the send has been tried, with its reason; the program stays.
    QTest::newRow("not for program files")
        << QStringList{QStringLiteral("出力  1  ON 😀")} << true
        << QStringLiteral("送信できませんでした。プログラムファイルに書けない文字があります。");
    // Last: the relay keeps the order, so a refused program sent by mistake would come first.
    QTest::newRow("sent with its empty entry")
        << QStringList{out, QString(), QStringLiteral("飛べ  1 行へ")} << true << QString();
}

void tst_networksend::sendRefusals() {
    QFETCH(QStringList, program);
    QFETCH(bool, network);
    QFETCH(QString, message);
    if (!sendRoom_)
        sendRoom_ = room(5, true);
    Room& r = *sendRoom_;
    QVERIFY(r.main->workbench().session().NetworkAvailable);

    r.messages.shown.clear();
    r.main->workbench().panel().clearReason(); // as the send key does
    r.main->workbench().store().setEntries(program);
    r.main->workbench().session().NetworkAvailable = network;
    r.main->workbench().panel().setBusy(2);
    const int beeps = r.messages.beeps;
    r.main->workbench().network().SendOverNetwork();
    r.main->workbench().session().NetworkAvailable = true;

    QCOMPARE(r.main->workbench().panel().buttonColour(2), Colour::ButtonIdleCyan);
    if (message.isEmpty()) {
        // Said only once the teacher's computer has kept it; until then the strip says that it
        // waits for that.
        QCOMPARE(r.main->workbench().panel().reason(), NetworkLink::SendingText());
        QTRY_COMPARE(r.main->workbench().panel().reason(), QStringLiteral("送信しました。"));
        QCOMPARE(r.messages.shown.size(), 0);
        QTRY_COMPARE(r.taroPrograms->size(), 1);
        QCOMPARE(r.taroPrograms->at(0).at(0).toString(), QStringLiteral("はなこ"));
        QCOMPARE(r.taroPrograms->at(0).at(2).toStringList(), program);
        QTest::qWait(200);
        QCOMPARE(r.taroPrograms->size(), 1);
    } else if (message == NoNetwork) {
        // A closed network: the box says so, with the cause on a second line; the strip keeps
        // the cause.
        QCOMPARE(r.messages.shown.size(), 1);
        QCOMPARE(r.messages.shown[0].icon, Messages::Icon::Error);
        QCOMPARE(r.messages.shown[0].text, NoNetworkBox + NoNetwork);
        QCOMPARE(r.main->workbench().panel().reason(), NoNetwork);
        QCOMPARE(r.main->workbench().store().entries(), program);
        QCOMPARE(r.taroPrograms->size(), 0);
    } else if (message.startsWith(QStringLiteral("送信できませんでした。"))) {
        // A send that was tried and failed is said in the message strip with a beep.
        QTRY_COMPARE(r.main->workbench().panel().reason(), message);
        QCOMPARE(r.messages.beeps, beeps + 1);
        QCOMPARE(r.messages.shown.size(), 0);
        QCOMPARE(r.main->workbench().store().entries(), program);
        QCOMPARE(r.taroPrograms->size(), 0);
    } else {
        QTRY_COMPARE(r.messages.shown.size(), 1);
        QCOMPARE(r.main->workbench().store().entries(), program);
        QCOMPARE(r.messages.shown[0].icon, Messages::Icon::Error);
        QCOMPARE(r.messages.shown[0].text, message);
        QCOMPARE(r.messages.shown[0].title, QString()); // the application's title
        QCOMPARE(r.taroPrograms->size(), 0);
    }
}

// 220 and 999 set the caption; 620 and 621 alone open and close sending; the end of the
// server leaves sending as it was.
void tst_networksend::serverMessages() {
    auto r = room(6, false, QStringLiteral("理科室"));
    frmMain& main = *r->main;
    QCOMPARE(main.windowTitle(), BaseCaption + QStringLiteral(" - 理科室"));
    QVERIFY(main.windowTitle().contains(QStringLiteral("4.41  - 理科室")));
    QCOMPARE(main.workbench().session().NetworkAvailable, false);
    main.workbench().store().setEntries({QStringLiteral("出力  1  ON")});
    main.workbench().network().SendOverNetwork();
    QCOMPARE(r->messages.shown.size(), 1);
    QCOMPARE(main.workbench().panel().reason(), NoNetwork);

    r->console->execute(QStringLiteral("open"));
    QTRY_VERIFY(main.workbench().session().NetworkAvailable);
    r->client->setSendInterval(0);
    main.workbench().panel().clearReason();
    main.workbench().network().SendOverNetwork();
    QTRY_COMPARE(main.workbench().panel().reason(), QStringLiteral("送信しました。"));

    // The end of the server is news in the window's notice box, which asks nothing; what the
    // strip said of the send went with the server.
    QVERIFY(!r->console->execute(QStringLiteral("quit")));
    QTRY_COMPARE(main.windowTitle(), BaseCaption);
    QCOMPARE(main.workbench().panel().reason(), QString());
    QTRY_VERIFY(main.noticeBox() && main.noticeBox()->isVisible());
    QCOMPARE(main.noticeBox()->text(), ServerEnded);
    QCOMPARE(main.noticeBox()->windowModality(), Qt::NonModal);
    QCOMPARE(r->messages.shown.size(), 1);
    QVERIFY(main.workbench().session().NetworkAvailable);

    // Still sendable: the program leaves the window and the broker takes it, but with no
    // console to keep it the strip and the label say that it has not reached the teacher.
    QLabel* label = Label(main, QStringLiteral("lblNetwork"));
    r->client->setReceiptTimeout(300);
    QSignalSpy published(&r->client->session(), &MqttSession::published);
    main.workbench().network().SendOverNetwork();
    QCOMPARE(r->messages.shown.size(), 1);
    QTRY_COMPARE(published.size(), 1);
    QTRY_COMPARE(main.workbench().panel().reason(), QStringLiteral("先生にまだ届いていません"));
    QCOMPARE(OneLine(label), QStringLiteral("ネット: 送信できます（先生にまだ届いていません）"));
    QCOMPARE(r->messages.shown.size(), 1);
    main.noticeBox()->close();

    // The program that waits can be opened from the window, in place of the one being edited.
    auto* waiting = main.findChild<QPushButton*>(QStringLiteral("cmdWaiting"));
    QVERIFY(waiting && waiting->isVisible());
    main.workbench().program().reset({QStringLiteral("出力  7  ON")});
    QStringList offered;
    QTimer::singleShot(0, &main, [&offered] {
        auto* pick = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(pick);
        offered = pick->comboBoxItems();
        pick->accept();
    });
    QTest::mouseClick(waiting, Qt::LeftButton);
    QCOMPARE(offered.size(), 1);
    QVERIFY2(offered[0].endsWith(QStringLiteral(" に作ったプログラム（1 行）")),
             qPrintable(offered[0]));
    QCOMPARE(main.workbench().store().entries(), QStringList{QStringLiteral("出力  1  ON")});

    // A new server announces itself with the network closed: it refuses the waiting program,
    // the strip says why, and now sending is refused.
    auto next = console(6, QStringLiteral("音楽室"));
    QTRY_COMPARE(main.workbench().panel().reason(),
                 QStringLiteral("先生がネットワークを閉じているので、まだ届いていません。"
                                "開いたら送ります。"));
    QCOMPARE(next->savedCount(), 0);
    QTRY_COMPARE(main.windowTitle(), BaseCaption + QStringLiteral(" - 音楽室"));
    QTRY_VERIFY(!main.workbench().session().NetworkAvailable);
    main.workbench().network().SendOverNetwork();
    QCOMPARE(r->messages.shown.size(), 2);
    QCOMPARE(main.workbench().panel().reason(), NoNetwork);

    // Codes the window does not know change nothing.
    main.workbench().network().zekonet_Message(500, QStringLiteral("何か"));
    QCOMPARE(main.windowTitle(), BaseCaption + QStringLiteral(" - 音楽室"));
    QCOMPARE(r->messages.shown.size(), 2);
    QVERIFY(!main.workbench().session().NetworkAvailable);
    // Opened, the waiting program goes and reaches the teacher, named by its lines and the
    // time it was made.
    next->execute(QStringLiteral("open"));
    QTRY_VERIFY2(
        main.workbench().panel().reason().startsWith(QStringLiteral("送信しました（1 行、")) &&
            main.workbench().panel().reason().endsWith(QStringLiteral(" に作ったプログラム）")),
        qPrintable(main.workbench().panel().reason()));
    QTRY_VERIFY(!waiting->isVisible());
    QCOMPARE(next->savedCount(), 1);
}

QTEST_MAIN(tst_networksend)
#include "tst_networksend.moc"
