// The network link of the main window against a real Mosquitto broker: the window's own
// MQTT client, a classroom console relaying, and a second pupil sending. The dialogs that
// open meanwhile are answered from inside their event loops, as a pupil would.
#include "../network/broker_helper.h"
#include "editor/Dispatcher.h"
#include "editor/Workbench.h"
#include "files/FileOperations.h"
#include "interpreter/VirtualClock.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "model/ProgramView.h"
#include "network/NetworkLink.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "platform/FileWindow.h"
#include "platform/ListBoxEx.h"
#include "platform/core/Messages.h"
#include "platform/core/SimulatedBoard.h"
#include "platform/frmMessage.h"
#include "shell/frmMain.h"
#include "tests/WindowControls.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QString NoProgram = QStringLiteral("プログラムを記入してください。");
const QString NoNetwork = QStringLiteral("先生がネットワークを閉じています。");
const QString NoNetworkBox = QStringLiteral("現在ネットワークは使用できません。\r\n");
const QString ServerEnded = QStringLiteral("サーバが終了しました。");
const QString NotConnected = QStringLiteral("サーバにつながっていません。");
const QString NoServer = QStringLiteral("ネットワークのサーバが設定されていません。");
const QString NoMyCommand = QStringLiteral("マイ命令は、ネットワークでは送信できません。");
const QString BaseCaption = QStringLiteral("ゼコ君 for Windows 95/98 Version 4.41 ");
// Lamp 1 blinks until the run is stopped.
const QStringList Blinking{QStringLiteral("出力  1  ON"), QStringLiteral("時間  0.5  秒"),
                           QStringLiteral("出力  1  OFF"), QStringLiteral("時間  0.5  秒"),
                           QStringLiteral("飛べ  1 行へ")};

// A label's text as one line: a narrow label puts the state on a line of its own.
QString OneLine(const QLabel* label) {
    return label->text().replace(u'\n', u' ');
}

QByteArray Cp932(const QString& text) {
    QStringEncoder encoder("cp932");
    return encoder.encode(text);
}

// Answers what opens while a program arrives: the received-program dialog with the next key
// of its list, the save window with a name ("" cancels). Runs inside every nested loop.
class Pupil : public QObject {
public:
    explicit Pupil(frmMain& main) : main_(main) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }

    QList<Qt::Key> dialogKeys;      // one per received-program dialog
    int patienceTicks = 500;        // ticks of 10 ms with no key left before a dialog is ended
    std::function<bool()> holdKeys; // while it says so, the keys wait
    int mostOpen = 0;               // the most received-program dialogs seen open at once
    QStringList chosenTitles;       // each dialog's caption when its key was pressed
    QString saveAs;
    QStringList prompts;        // the prompts of the dialogs seen
    QList<bool> runningAtSight; // whether a run was on when each dialog was seen
    QList<bool> enabledAtSight; // whether each dialog could take input
    int saveWindows = 0;
    bool saveWindowEnabled = false;
    bool loadWindowOpenDuringSave = false;

private:
    void look() {
        QList<frmMessage*> dialogs = main_.findChildren<frmMessage*>();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* own = qobject_cast<frmMessage*>(top); own && !dialogs.contains(own))
                dialogs.append(own);
        mostOpen =
            std::max<int>(mostOpen, std::count_if(dialogs.begin(), dialogs.end(),
                                                  [](QWidget* d) { return d->isVisible(); }));
        for (frmMessage* dialog : dialogs) {
            if (!dialog->isVisible())
                continue;
            if (!dialog->property("seen").toBool()) {
                dialog->setProperty("seen", true);
                prompts.append(dialog->lblInput->text());
                runningAtSight.append(main_.workbench().session().RunActive);
                enabledAtSight.append(dialog->isEnabled());
            }
            if (dialogKeys.isEmpty() || (holdKeys && holdKeys())) {
                // Nothing left to press: after five seconds end the test's wait, not a choice.
                if (++idleTicks_ > patienceTicks)
                    dialog->done(QDialog::Rejected);
                return;
            }
            chosenTitles.append(dialog->windowTitle());
            // The key goes to the focused button; the dialog must see it first. F2 and F3
            // act on their release, Esc on its press.
            const Qt::Key key = dialogKeys.takeFirst();
            if (key == Qt::Key_Escape)
                QTest::keyClick(dialog->cmdQuestion[1], key);
            else
                QTest::keyRelease(dialog->cmdQuestion[0], key);
            return;
        }
        FileWindow* window = main_.fileWindow();
        if (window && window->isShowing() && window->windowTitle() == QStringLiteral("保存") &&
            !window->property("seen").toBool()) {
            window->setProperty("seen", true);
            ++saveWindows;
            saveWindowEnabled = window->isEnabled();
            window->nameEdit()->setText(saveAs);
            if (saveAs.isEmpty())
                window->reject();
            else
                window->accept();
        }
    }

    frmMain& main_;
    QTimer timer_;
    int idleTicks_ = 0;
};

// One class: the console, the pupil's main window with its real client, and another pupil.
struct Room {
    RecordingMessages messages;
    SimulatedBoard board;
    std::unique_ptr<frmMain> main;
    MqttNetworkClient* client = nullptr;
    std::unique_ptr<ClassroomConsole> console;
    std::unique_ptr<MqttNetworkClient> taro;
    std::unique_ptr<QSignalSpy> taroPrograms;
};

} // namespace

Q_DECLARE_METATYPE(Messages::Icon)

class tst_networklink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sendRefusals_data();
    void sendRefusals();
    void serverMessages();
    void receivedAndShown();
    void receivedDuringRunWaitsForItsEnd();
    void receivedDuringMyCommandWaits();
    void receivedAndSaved_data();
    void receivedAndSaved();
    void unsavableProgramIsReported();
    void receivedWhileAToolRunsCanBeAnswered();
    void floodShowsOneDialog();
    void serverEndsNeverStackBoxes();
    void networkStateLabel();
    void networkLabelReadsAndTheStripFollows();

private:
    std::unique_ptr<ClassroomConsole> console(int classNumber, const QString& description);
    // realBoxes: the window shows its own message boxes instead of recording them.
    std::unique_ptr<Room> room(int classNumber, bool open, const QString& description = {},
                               bool realBoxes = false);

    TestBroker broker_;
    QTemporaryDir dir_;
    std::unique_ptr<Room> sendRoom_;
};

void tst_networklink::initTestCase() {
    // The window's own client reads the server from the settings: none unless a test sets it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
}

std::unique_ptr<ClassroomConsole> tst_networklink::console(int classNumber,
                                                           const QString& description) {
    return StartConsole(broker_, dir_.filePath(QStringLiteral("console%1").arg(classNumber)),
                        classNumber, description);
}

std::unique_ptr<Room> tst_networklink::room(int classNumber, bool open, const QString& description,
                                            bool realBoxes) {
    auto r = std::make_unique<Room>();
    r->console = console(classNumber, description);
    if (open)
        r->console->execute(QStringLiteral("open"));

    r->main = std::make_unique<frmMain>(realBoxes ? nullptr : &r->messages, &r->board);
    const QString data =
        dir_.filePath(QStringLiteral("data%1").arg(classNumber, 2, 10, QChar('0')));
    QDir().mkpath(data);
    r->main->workbench().session().DataFolder = data;
    auto client = std::make_unique<MqttNetworkClient>();
    client->setClassNumber(classNumber);
    client->setServer(broker_.host(), broker_.port());
    client->setUserName(QStringLiteral("はなこ"));
    client->setClassPassword(broker_.classPassword());
    client->session().setRetryDelays(100, 1000);
    r->client = client.get();
    r->main->workbench().setNetworkClient(std::move(client));
    r->main->show();
    QSignalSpy connected(&r->client->session(), &MqttSession::connected);
    r->client->Connect();
    if (!connected.wait(5000))
        qWarning("window's client did not connect");

    r->taro = std::make_unique<MqttNetworkClient>();
    r->taro->setClassNumber(classNumber);
    r->taro->setServer(broker_.host(), broker_.port());
    r->taro->setUserName(QStringLiteral("たろう"));
    r->taro->setClassPassword(broker_.classPassword());
    r->taro->setSendInterval(0);
    r->taro->session().setRetryDelays(100, 1000);
    r->taroPrograms = std::make_unique<QSignalSpy>(r->taro.get(), &NetworkClient::DataArrival);
    QSignalSpy taroConnected(&r->taro->session(), &MqttSession::connected);
    r->taro->Connect();
    if (!taroConnected.wait(5000))
        qWarning("second pupil did not connect");
    // The server's state has reached the window once the retained messages are in.
    if (!QTest::qWaitFor(
            [&] {
                return r->main->workbench().session().NetworkAvailable == open &&
                       r->main->windowTitle().startsWith(BaseCaption);
            },
            5000))
        qWarning("the server's state did not reach the window");
    return r;
}

void tst_networklink::sendRefusals_data() {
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

void tst_networklink::sendRefusals() {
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
        // Said only once the broker has taken it.
        QCOMPARE(r.main->workbench().panel().reason(), QString());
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
void tst_networklink::serverMessages() {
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

    // The end of the server is news in the window's notice box, which asks nothing.
    QVERIFY(!r->console->execute(QStringLiteral("quit")));
    QTRY_COMPARE(main.windowTitle(), BaseCaption);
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

    // A new server announces itself with the network closed: the waiting program reaches it,
    // and now sending is refused.
    auto next = console(6, QStringLiteral("音楽室"));
    QTRY_COMPARE(main.workbench().panel().reason(), QStringLiteral("送信しました。"));
    QCOMPARE(next->savedCount(), 1);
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
}

// A program of three lines from another pupil replaces the ten lines being edited; the file
// name stays for a later save, only its label is emptied.
void tst_networklink::receivedAndShown() {
    auto r = room(7, true);
    frmMain& main = *r->main;
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten.append(QStringLiteral("出力  %1  ON").arg(i % 8 + 1));
    main.workbench().program().reset(ten);
    main.workbench().session().CurrentFileName = QStringLiteral("old.zkw");
    main.workbench().panel().setFileNameLabel(QStringLiteral("old.zkw"));

    Pupil pupil(main);
    pupil.dialogKeys = {Qt::Key_F2, Qt::Key_F2};
    r->messages.answers = {Messages::Answer::No, Messages::Answer::Yes};
    const QStringList three{QStringLiteral("出力  3  ON"), QStringLiteral("時間  1 秒"),
                            QStringLiteral("こんにちは")};
    r->taro->SendProgram(three);

    QTRY_COMPARE(main.workbench().store().entries(), three);
    // The first F2 was answered No: the dialog stayed and asked again.
    QCOMPARE(pupil.prompts.size(), 1);
    QCOMPARE(pupil.prompts[0],
             QStringLiteral("たろう さんより、ファイルを受信しました。\nコメント: "));
    QCOMPARE(r->messages.shown.size(), 2);
    QCOMPARE(Label(main, QStringLiteral("lblFileName"))->text(), QString());
    QCOMPARE(main.workbench().session().CurrentFileName, QStringLiteral("old.zkw"));
    QCOMPARE(ProgramList(main)->rowCount(), 4); // the three lines and the blank row
    QVERIFY(main.findChildren<frmMessage*>().isEmpty());

    // The program that was being edited is one undo away.
    MenuAction(main, QStringLiteral("mnuUndo"))->trigger();
    QCOMPARE(main.workbench().store().entries(), ten);
}

// Another pupil, a process of its own, hands in while this pupil's loop runs; the relay passes
// it on. The run goes on with its lamps, the strip says a program waits, and the question
// comes once the pupil has stopped the run.
void tst_networklink::receivedDuringRunWaitsForItsEnd() {
    auto r = room(11, true);
    frmMain& main = *r->main;
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEKO_BENCH_CLASS_PASSWORD"),
               QString::fromUtf8(broker_.classPassword()));
    other.setProcessEnvironment(env);
    other.start(QStringLiteral(ZEKO_BINARY_DIR "/bench/anchors/pupil_client"),
                {broker_.host(), QString::number(broker_.port()), QStringLiteral("11"),
                 QStringLiteral("じろう")});
    QVERIFY(other.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += other.readAllStandardOutput()).contains("ready"), 10000);

    VirtualClock clock;
    ScriptedPump pump(clock);
    main.workbench().setTimeSeams(&clock, &pump);
    main.workbench().program().reset(Blinking);

    Pupil pupil(main);
    pupil.dialogKeys = {Qt::Key_F2};
    r->messages.answers = {Messages::Answer::Yes};
    pump.at(500, [&] { other.write("send 1\n"); });
    QElapsedTimer real;
    real.start();
    QString announced;
    int lampChangesAfter = 0;
    int lastLamp = -1;
    pump.onPass = [&] {
        QCoreApplication::processEvents();
        const int lamp = main.workbench().panel().lampColour(0);
        if (!announced.isEmpty() && lamp != lastLamp)
            ++lampChangesAfter;
        lastLamp = lamp;
        if (announced.isEmpty() && !main.workbench().panel().reason().isEmpty())
            announced = main.workbench().panel().reason();
        // The pupil stops the run a few blinks after the program came.
        if ((lampChangesAfter >= 6 || real.elapsed() > 15000) &&
            main.workbench().session().RunActive)
            main.workbench().stopRun();
    };
    main.workbench().session().RunActive = true; // as the release of F7 does
    main.workbench().editor().DoFunction(6);
    pump.onPass = nullptr;

    QVERIFY(real.elapsed() < 15000);
    QCOMPARE(announced,
             QStringLiteral("プログラムが届きました。実行が終わったら、どうするか聞きます。"));
    QVERIFY(lampChangesAfter >= 6);    // the run went on, blinking
    QCOMPARE(pupil.prompts.size(), 0); // nothing asked during the run
    QTRY_COMPARE(pupil.prompts.size(), 1);
    QCOMPARE(pupil.runningAtSight, QList<bool>{false});
    QCOMPARE(pupil.prompts[0],
             QStringLiteral("じろう さんより、ファイルを受信しました。\nコメント: "));
    // Asked about, the program no longer waits, and the strip no longer says it does.
    QVERIFY(main.workbench().panel().reason() != announced);
    QTRY_COMPARE(main.workbench().store().entries().value(0), QStringLiteral("; round 1"));
    QCOMPARE(main.workbench().store().entries().size(), 20);
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(5000));
}

// A program that comes while a my-command runs waits as well; once the run is over the
// caller is back, and the received program takes its place when the pupil shows it.
void tst_networklink::receivedDuringMyCommandWaits() {
    RecordingMessages messages;
    SimulatedBoard board;
    frmMain main(&messages, &board);
    QTemporaryDir data;
    main.workbench().session().DataFolder = data.path();
    {
        QFile sub(data.filePath(QStringLiteral("loop.zkw")));
        QVERIFY(sub.open(QIODevice::WriteOnly));
        sub.write(Cp932(QStringLiteral("出力  2  ON\r\n飛べ  1 行へ\r\n")));
    }
    VirtualClock clock;
    ScriptedPump pump(clock);
    main.workbench().setTimeSeams(&clock, &pump);
    const QStringList caller{QStringLiteral("出力  1  ON"), QStringLiteral("マイ命令  loop.zkw"),
                             QStringLiteral("終了")};
    main.workbench().program().reset(caller);

    Pupil pupil(main);
    pupil.dialogKeys = {Qt::Key_F2};
    messages.answers = {Messages::Answer::Yes};
    const QStringList received{QStringLiteral("出力  5  ON"), QStringLiteral("飛べ  1 行へ")};
    bool inMyCommand = false;
    pump.at(1000, [&] {
        inMyCommand = main.workbench().panel().heading() == QStringLiteral("マイ命令");
        main.workbench().network().zekonet_DataArrival(QStringLiteral("たろう"), QString(),
                                                       received);
    });
    pump.at(3000, [&] { main.workbench().stopRun(); });
    pump.onPass = [&] { QCoreApplication::processEvents(); };
    main.workbench().session().RunActive = true;
    main.workbench().editor().DoFunction(6);
    pump.onPass = nullptr;

    QVERIFY(inMyCommand);
    QCOMPARE(pupil.prompts.size(), 0);
    QCOMPARE(main.workbench().store().entries(), caller);
    QTRY_COMPARE(main.workbench().store().entries(), received);
    QCOMPARE(pupil.runningAtSight, QList<bool>{false});
    QCOMPARE(main.workbench().panel().heading(), QStringLiteral("プログラム"));
    QCOMPARE(ProgramList(main)->rowCount(), 3);
    // The caller is one undo away.
    MenuAction(main, QStringLiteral("mnuUndo"))->trigger();
    QCOMPARE(main.workbench().store().entries(), caller);
}

void tst_networklink::receivedAndSaved_data() {
    QTest::addColumn<int>("classNumber");
    QTest::addColumn<bool>("loadWindowOpen"); // a load is choosing a file when it arrives
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<QString>("file"); // "" when nothing is written
    QTest::addColumn<Qt::Key>("key");  // the pupil's answer to the question

    QTest::newRow("saved") << 8 << false << QStringLiteral("recv") << QStringLiteral("recv.zkw")
                           << Qt::Key_F3;
    QTest::newRow("open load window closed first")
        << 9 << true << QStringLiteral("recv2.zkw") << QStringLiteral("recv2.zkw") << Qt::Key_F3;
    QTest::newRow("cancelled") << 10 << false << QString() << QString() << Qt::Key_F3;
    // Esc is the choice that keeps the program being edited.
    QTest::newRow("Esc saves") << 14 << false << QStringLiteral("esc") << QStringLiteral("esc.zkw")
                               << Qt::Key_Escape;
}

void tst_networklink::receivedAndSaved() {
    QFETCH(int, classNumber);
    QFETCH(bool, loadWindowOpen);
    QFETCH(QString, saveAs);
    QFETCH(QString, file);
    QFETCH(Qt::Key, key);

    auto r = room(classNumber, true);
    frmMain& main = *r->main;
    const QStringList editing{QStringLiteral("出力  8  ON"), QStringLiteral("終了")};
    main.workbench().store().setEntries(editing);
    main.workbench().session().CurrentFileName = QStringLiteral("mine.zkw");
    // A file the load would offer; it must never be read.
    QFile decoy(main.workbench().session().DataFolder + QStringLiteral("/decoy.zkw"));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.write(Cp932(QStringLiteral("出力  2  ON\r\n")));
    decoy.close();

    // The teacher sends a program with a comment; the lines are taken as they come.
    const QStringList lines{QStringLiteral("出力  3  ON"), QString(),
                            QStringLiteral("時間  0.5 秒"), QStringLiteral("ﾃｽﾄ 半角")};
    const QString sent = dir_.filePath(QStringLiteral("sent%1.zkw").arg(classNumber));
    {
        QFile f(sent);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Cp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }

    Pupil pupil(main);
    pupil.dialogKeys = {key};
    pupil.saveAs = saveAs;
    if (loadWindowOpen) {
        QPointer<FileWindow> loadWindow;
        QTimer::singleShot(0, r->console.get(), [&] {
            QVERIFY(main.workbench().session().FileWindowOpen);
            loadWindow = main.fileWindow();
            r->console->execute(QStringLiteral("send %1 よく見てね").arg(sent));
        });
        // Never left hanging when the receive does not close the load's window.
        bool hung = false;
        QTimer::singleShot(15000, &main, [&] {
            if (loadWindow && loadWindow->isShowing()) {
                hung = true;
                loadWindow->CloseWindow();
            }
        });
        main.workbench().files().LoadFromFile(); // returns when its window has gone
        QVERIFY(!hung);
    } else {
        r->console->execute(QStringLiteral("send %1 よく見てね").arg(sent));
    }
    QTRY_COMPARE(pupil.saveWindows, 1);
    QTRY_VERIFY(!main.workbench().session().FileWindowOpen);

    // The teacher's program reads as the teacher's.
    QCOMPARE(pupil.prompts, QStringList{QStringLiteral(
                                "先生から、プログラムが届きました。\nコメント: よく見てね")});
    QCOMPARE(main.fileWindow(), nullptr);
    // The program being edited, its name and the interrupted load are left alone.
    QCOMPARE(main.workbench().store().entries(), editing);
    QCOMPARE(main.workbench().session().CurrentFileName, QStringLiteral("mine.zkw"));
    QCOMPARE(r->messages.shown.size(), 0);

    const QStringList files =
        QDir(main.workbench().session().DataFolder).entryList({"*.zkw"}, QDir::Files);
    if (file.isEmpty()) {
        QCOMPARE(files, QStringList{QStringLiteral("decoy.zkw")});
        return;
    }
    QCOMPARE(files.size(), 2);
    QFile saved(main.workbench().session().DataFolder + QLatin1Char('/') + file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Every line with CR LF, then one more CR LF: the file ends with an empty line.
    QCOMPARE(saved.readAll(),
             Cp932(QStringLiteral("出力  3  ON\r\n\r\n時間  0.5 秒\r\nﾃｽﾄ 半角\r\n\r\n")));
    ProgramStore loaded;
    QCOMPARE(LoadProgramFile(saved.fileName(), loaded), QString());
    QCOMPARE(loaded.entries(), lines + QStringList{QString()});
}

// A line that code page 932 cannot hold is not written as "?": the save is refused and said.
void tst_networklink::unsavableProgramIsReported() {
    RecordingMessages messages;
    SimulatedBoard board;
    frmMain main(&messages, &board);
    QTemporaryDir data;
    main.workbench().session().DataFolder = data.path();
    Pupil pupil(main);
    pupil.dialogKeys = {Qt::Key_F3};
    pupil.saveAs = QStringLiteral("emoji");
    main.workbench().network().zekonet_DataArrival(
        QStringLiteral("たろう"), QString(), {QStringLiteral("出力  1  ON"), QStringLiteral("😀")});
    QCOMPARE(pupil.saveWindows, 1);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].icon, Messages::Icon::Error);
    QCOMPARE(messages.shown[0].title, QStringLiteral("エラー"));
    QVERIFY(messages.shown[0].text.endsWith(
        QStringLiteral("\r\n\r\nファイルに保存できませんでした。")));
    QVERIFY(messages.shown[0].text.contains(QStringLiteral("emoji.zkw")));
    QVERIFY(QDir(data.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!main.workbench().session().FileWindowOpen);
}

// A sibling tool keeps the main window disabled; the received program's windows are windows
// of their own and still take the pupil's answer.
void tst_networklink::receivedWhileAToolRunsCanBeAnswered() {
    RecordingMessages messages;
    SimulatedBoard board;
    frmMain main(&messages, &board);
    QTemporaryDir data;
    main.workbench().session().DataFolder = data.path();
    main.show();
    main.setEnabled(false);
    Pupil pupil(main);
    pupil.dialogKeys = {Qt::Key_F3};
    pupil.saveAs = QStringLiteral("during");
    main.workbench().network().zekonet_DataArrival(QStringLiteral("たろう"), QString(),
                                                   {QStringLiteral("出力  1  ON")});
    QCOMPARE(pupil.enabledAtSight, QList<bool>{true});
    QCOMPARE(pupil.saveWindows, 1);
    QVERIFY(pupil.saveWindowEnabled);
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("during.zkw"))));
    QVERIFY(!main.isEnabled());
}

// A thousand programs from one connection: the console keeps and relays six, and the pupil
// answers one dialog at a time, the open one counting what came meanwhile, then the newest.
void tst_networklink::floodShowsOneDialog() {
    auto r = room(12, true);
    frmMain& main = *r->main;
    Pupil pupil(main);
    pupil.patienceTicks = 3000;
    auto rogue = StartSession(broker_, 12, QStringLiteral("flood"));
    const QByteArray program = ClassProtocol::EncodeProgram(
        {QStringLiteral("あらし"), QString(), {QStringLiteral("出力  1  ON")}, {}});
    for (int i = 0; i < 1000; ++i)
        rogue->publish(
            ClassProtocol::PupilTopic(12, ClassProtocol::Channel::Inbox, QStringLiteral("flood")),
            program, false);
    // The first dialog opens inside the wait below; the pupil answers only once the console
    // has taken all it will and the open dialog has counted the rest.
    pupil.dialogKeys = {Qt::Key_F3, Qt::Key_F3};
    pupil.holdKeys = [&] {
        return r->console->savedCount() < 6 ||
               (pupil.chosenTitles.isEmpty() &&
                main.findChildren<frmMessage*>().value(0, nullptr)->windowTitle() !=
                    QStringLiteral("ファイルを受信しました（このあいだに 5 件）"));
    };
    QVERIFY(rogue->drain(20000));
    QTRY_COMPARE_WITH_TIMEOUT(pupil.saveWindows, 2, 20000);
    QTest::qWait(300);
    QCOMPARE(pupil.prompts.size(), 2);
    QCOMPARE(pupil.mostOpen, 1);
    QCOMPARE(pupil.chosenTitles,
             QStringList({QStringLiteral("ファイルを受信しました（このあいだに 5 件）"),
                          QStringLiteral("ファイルを受信しました")}));
    QCOMPARE(r->console->savedCount(), 6);
}

// The teacher ends the class server three times, the broker going down each time, while the
// window shows its real boxes: at most one box is open, and it asks nothing. The steps run
// from a timer, so they go on even inside a box's own event loop. During a run the same news
// goes to the strip and the run goes on.
void tst_networklink::serverEndsNeverStackBoxes() {
    auto r = room(13, true, QStringLiteral("理科室"), true);
    frmMain& main = *r->main;
    std::unique_ptr<ClassroomConsole> teacher = std::move(r->console);
    int step = 0;
    int outages = 0;
    int mostBoxes = 0;
    bool busy = false;
    QTimer script;
    script.setInterval(50);
    connect(&script, &QTimer::timeout, this, [&] {
        mostBoxes = std::max(mostBoxes, VisibleBoxes());
        if (busy)
            return;
        busy = true;
        if (step == 0) {
            teacher->execute(QStringLiteral("quit"));
            teacher.reset();
            step = 1;
        } else if (step == 1 && main.windowTitle() == BaseCaption) { // the end has come
            QTest::qWait(200);                                       // for a box it may bring
            broker_.stop();
            if (!broker_.start())
                qWarning("broker did not come back");
            teacher = console(13, QStringLiteral("理科室"));
            step = 2;
        } else if (step == 2 && main.windowTitle().endsWith(QStringLiteral("理科室"))) {
            step = ++outages < 3 ? 0 : 3;
        } else if (step == 3) {
            // Whatever stacked is closed, so that the test's own wait can return.
            CloseBoxes();
        }
        busy = false;
    });
    script.start();
    QTRY_COMPARE_WITH_TIMEOUT(step, 3, 60000);
    QCOMPARE(outages, 3);
    QCOMPARE(mostBoxes, 1);
    QTRY_COMPARE(VisibleBoxes(), 0);
    script.stop();

    // During a run: the strip, no box, and the lamp keeps blinking.
    VirtualClock clock;
    ScriptedPump pump(clock);
    main.workbench().setTimeSeams(&clock, &pump);
    main.workbench().program().reset(Blinking);
    pump.at(300, [&] { teacher->execute(QStringLiteral("quit")); });
    QElapsedTimer real;
    real.start();
    int changesAfter = 0;
    int lastLamp = -1;
    int boxesDuringRun = 0;
    QString strip;
    pump.onPass = [&] {
        QCoreApplication::processEvents();
        boxesDuringRun = std::max(boxesDuringRun, VisibleBoxes());
        if (strip.isEmpty())
            strip = main.workbench().panel().reason();
        const int lamp = main.workbench().panel().lampColour(0);
        if (!strip.isEmpty() && lamp != lastLamp)
            ++changesAfter;
        lastLamp = lamp;
        if ((changesAfter >= 4 || real.elapsed() > 15000) && main.workbench().session().RunActive)
            main.workbench().stopRun();
    };
    main.workbench().session().RunActive = true;
    main.workbench().editor().DoFunction(6);
    pump.onPass = nullptr;
    QCOMPARE(strip, ServerEnded);
    QCOMPARE(boxesDuringRun, 0);
    QVERIFY(changesAfter >= 4);
    teacher.reset();
}

// The label row says what the network allows, and a refused send names the same cause: no
// server set, no connection, the teacher has closed it. Last: it stops the broker meanwhile.
void tst_networklink::networkStateLabel() {
    const QString program = QStringLiteral("出力  1  ON");
    // The cause, in the strip and as the box's second line under its first.
    const auto refusal = [&](frmMain& main, RecordingMessages& messages) {
        messages.shown.clear();
        main.workbench().panel().clearReason();
        main.workbench().store().setEntries({program});
        main.workbench().network().SendOverNetwork();
        const QString cause = main.workbench().panel().reason();
        if (messages.shown.size() != 1 || messages.shown[0].icon != Messages::Icon::Error ||
            messages.shown[0].text != NoNetworkBox + cause)
            return QStringLiteral("(no box with the cause)");
        return cause;
    };

    {
        // No server anywhere: no label at all.
        RecordingMessages messages;
        SimulatedBoard board;
        frmMain main(&messages, &board);
        main.show();
        QLabel* label = Label(main, QStringLiteral("lblNetwork"));
        QVERIFY(!label->isVisible());
        QCOMPARE(refusal(main, messages), NoServer);
        // A server in the settings that does not answer.
        QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
        settings.setValue(QStringLiteral("network/ip_address"), QStringLiteral("127.0.0.1"));
        settings.sync();
        main.workbench().network().updateNetworkState();
        QVERIFY(label->isVisible());
        QCOMPARE(OneLine(label), QStringLiteral("ネット: つながっていません"));
        QCOMPARE(refusal(main, messages), NotConnected);
        settings.remove(QStringLiteral("network"));
    }

    auto r = room(9, false);
    frmMain& main = *r->main;
    QLabel* label = Label(main, QStringLiteral("lblNetwork"));
    QVERIFY(label->isVisible());
    QCOMPARE(OneLine(label), QStringLiteral("ネット: 先生が閉じています"));
    QCOMPARE(refusal(main, r->messages), NoNetwork);
    r->console->execute(QStringLiteral("open"));
    QTRY_COMPARE(OneLine(label), QStringLiteral("ネット: 送信できます"));
    r->console->execute(QStringLiteral("close"));
    QTRY_COMPARE(OneLine(label), QStringLiteral("ネット: 先生が閉じています"));

    // A class password the server does not take: the label and a refused send say so.
    {
        RecordingMessages messages;
        SimulatedBoard board;
        frmMain refused(&messages, &board);
        auto client = std::make_unique<MqttNetworkClient>();
        client->setClassNumber(9);
        client->setServer(broker_.host(), broker_.port());
        client->setClassPassword("not the class password");
        client->session().setRetryDelays(100, 1000);
        MqttNetworkClient* raw = client.get();
        refused.workbench().setNetworkClient(std::move(client));
        refused.show();
        raw->Connect();
        QLabel* refusedLabel = Label(refused, QStringLiteral("lblNetwork"));
        QTRY_COMPARE(OneLine(refusedLabel),
                     QStringLiteral("ネット: このクラスのサーバではありません"));
        refused.workbench().session().NetworkAvailable = false;
        QCOMPARE(refusal(refused, messages), QStringLiteral("このクラスのサーバではありません。"));
    }

    // The server goes away, and comes back.
    broker_.stop();
    QTRY_COMPARE(OneLine(label), QStringLiteral("ネット: つながっていません"));
    QCOMPARE(refusal(main, r->messages), NotConnected);
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
    QTRY_COMPARE_WITH_TIMEOUT(OneLine(label), QStringLiteral("ネット: 先生が閉じています"), 10000);
}

// The label reads at every window size: one line at the label row's font size, wholly inside
// the window. A strip line about the network goes once the network's state has changed.
void tst_networklink::networkLabelReadsAndTheStripFollows() {
    const auto readable = [](frmMain& main, QLabel* label) {
        const QLabel* row = Label(main, QStringLiteral("lblFileName"));
        const QRect inWindow(label->mapTo(&main, QPoint(0, 0)), label->size());
        return label->font().pointSize() == row->font().pointSize() &&
               !label->text().contains(u'\n') && label->height() >= label->fontMetrics().height() &&
               label->width() >= label->fontMetrics().horizontalAdvance(label->text()) &&
               main.rect().contains(inWindow);
    };
    auto r = room(15, false);
    frmMain& main = *r->main;
    QLabel* label = Label(main, QStringLiteral("lblNetwork"));
    for (int size = 0; size < 3; ++size) {
        main.chooseWindowSize(size);
        QTRY_VERIFY2(readable(main, label), qPrintable(QString::number(size)));
    }
    main.chooseWindowSize(0);
    main.workbench().store().setEntries({QStringLiteral("出力  1  ON")});
    main.workbench().network().SendOverNetwork();
    QCOMPARE(main.workbench().panel().reason(), NoNetwork);
    r->console->execute(QStringLiteral("open"));
    QTRY_COMPARE(OneLine(label), QStringLiteral("ネット: 送信できます"));
    QCOMPARE(main.workbench().panel().reason(), QString());
    QCOMPARE(Label(main, QStringLiteral("lblReason"))->text(), QString());
}

QTEST_MAIN(tst_networklink)
#include "tst_networklink.moc"
