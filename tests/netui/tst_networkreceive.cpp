// Programs arriving at the window: the teacher's asked about at once, a classmate's waiting in
// the notice; shown, saved, held back during a run or a my-command, each asked about once, and
// a key that closed one window never answers the next.
#include "tests/TestPaths.h"
#include "tests/WindowControls.h"
#include "tests/netui/networklink_helper.h"

class tst_networkreceive : public NetworkLinkTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void receivedAndShown();
    void receivedDuringRunWaitsForItsEnd();
    void receivedDuringMyCommandWaits();
    void receivedAndSaved_data();
    void receivedAndSaved();
    void unsavableProgramIsReported();
    void receivedWhileAToolRunsCanBeAnswered();
    void floodWaitsInTheNotice();
    void teacherFirstAndNoKeyAnswersTwice();
};

namespace {
// Writes the lines as a program file for the console's "send".
void WriteProgram(const QString& path, const QStringList& lines) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Cp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}
} // namespace

// A program of three lines from another pupil replaces the ten lines being edited; the file
// name stays for a later save, only its label is emptied.
void tst_networkreceive::receivedAndShown() {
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
    // A classmate's program waits, quietly, until the pupil opens it.
    QTRY_COMPARE(ReceivedNotice(main), QStringLiteral("届いたプログラム (1)"));
    QTest::qWait(100);
    QVERIFY(pupil.prompts.isEmpty());
    OpenNotice(main);

    QTRY_COMPARE(main.workbench().store().entries(), three);
    QCOMPARE(ReceivedNotice(main), QString());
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

// Another pupil, a process of its own, hands in while this pupil's loop runs, and the relay
// passes it on; the teacher sends one as well. The run goes on with its lamps, the strip says
// the teacher's program waits, and its question comes once the pupil has stopped the run; the
// classmate's waits in the notice, asked about by nobody.
void tst_networkreceive::receivedDuringRunWaitsForItsEnd() {
    auto r = room(11, true);
    frmMain& main = *r->main;
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEKO_BENCH_CLASS_PASSWORD"),
               QString::fromUtf8(broker_.classPassword()));
    other.setProcessEnvironment(env);
    other.start(BuildPath(QStringLiteral("bench/anchors/pupil_client")),
                {broker_.host(), QString::number(broker_.port()), QStringLiteral("11"),
                 QStringLiteral("じろう")});
    QVERIFY(other.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += other.readAllStandardOutput()).contains("ready"), 10000);
    const QStringList teachers{QStringLiteral("出力  2  ON"), QStringLiteral("終了")};
    const QString sent = dir_.filePath(QStringLiteral("sent11.zkw"));
    WriteProgram(sent, teachers);

    VirtualClock clock;
    ScriptedPump pump(clock);
    main.workbench().setTimeSeams(&clock, &pump);
    main.workbench().program().reset(Blinking);

    Pupil pupil(main);
    pupil.dialogKeys = {Qt::Key_F2};
    r->messages.answers = {Messages::Answer::Yes};
    pump.at(500, [&] { other.write("send 1\n"); });
    bool teacherSent = false;
    QElapsedTimer real;
    real.start();
    QString announced;
    int lampChangesAfter = 0;
    int lastLamp = -1;
    pump.onPass = [&] {
        QCoreApplication::processEvents();
        // The teacher sends once the classmate's program has come.
        if (!teacherSent && !ReceivedNotice(main).isEmpty()) {
            teacherSent = true;
            r->console->execute(QStringLiteral("send %1 見てね").arg(sent));
        }
        const int lamp = main.workbench().panel().lampColour(0);
        if (!announced.isEmpty() && lamp != lastLamp)
            ++lampChangesAfter;
        lastLamp = lamp;
        if (announced.isEmpty() && !main.workbench().panel().reason().isEmpty())
            announced = main.workbench().panel().reason();
        // The pupil stops the run a few blinks after the teacher's program came.
        if ((lampChangesAfter >= 6 || real.elapsed() > HangMs) &&
            main.workbench().session().RunActive)
            main.workbench().stopRun();
    };
    main.workbench().session().RunActive = true; // as the release of F7 does
    main.workbench().editor().DoFunction(6);
    pump.onPass = nullptr;

    QCOMPARE(announced,
             QStringLiteral("プログラムが届きました。実行が終わったら、どうするか聞きます。"));
    QVERIFY(lampChangesAfter >= 6);    // the run went on, blinking
    QCOMPARE(pupil.prompts.size(), 0); // nothing asked during the run
    QTRY_COMPARE(pupil.prompts.size(), 1);
    QCOMPARE(pupil.runningAtSight, QList<bool>{false});
    QCOMPARE(pupil.prompts[0],
             QStringLiteral("先生から、プログラムが届きました。\nコメント: 見てね"));
    // Asked about, the program no longer waits, and the strip no longer says it does.
    QVERIFY(main.workbench().panel().reason() != announced);
    QTRY_COMPARE(main.workbench().store().entries(), teachers);
    // The classmate's program is still there for the pupil to open.
    QTest::qWait(100);
    QCOMPARE(pupil.prompts.size(), 1);
    QCOMPARE(ReceivedNotice(main), QStringLiteral("届いたプログラム (1)"));
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(5000));
}

// A program of the teacher's that comes while a my-command runs waits as well; once the run is over
// the caller is back, and the received program takes its place when the pupil shows it.
void tst_networkreceive::receivedDuringMyCommandWaits() {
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
        main.workbench().network().zekonet_DataArrival(QStringLiteral("先生"), QString(), received,
                                                       true);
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

void tst_networkreceive::receivedAndSaved_data() {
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

void tst_networkreceive::receivedAndSaved() {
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
void tst_networkreceive::unsavableProgramIsReported() {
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
    main.workbench().network().OpenReceived();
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

// A sibling tool keeps the main window disabled; the teacher's program's windows are windows
// of their own and still take the pupil's answer.
void tst_networkreceive::receivedWhileAToolRunsCanBeAnswered() {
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
    main.workbench().network().zekonet_DataArrival(QStringLiteral("先生"), QString(),
                                                   {QStringLiteral("出力  1  ON")}, true);
    QCOMPARE(pupil.enabledAtSight, QList<bool>{true});
    QCOMPARE(pupil.saveWindows, 1);
    QVERIFY(pupil.saveWindowEnabled);
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("during.zkw"))));
    QVERIFY(!main.isEnabled());
}

// A thousand programs from one connection: the console keeps and relays six, which wait in the
// notice without a question; opened, each is asked about once, one dialog at a time.
void tst_networkreceive::floodWaitsInTheNotice() {
    auto r = room(12, true);
    frmMain& main = *r->main;
    Pupil pupil(main);
    auto rogue = StartSession(broker_, 12, QStringLiteral("flood"));
    const QByteArray program = ClassProtocol::EncodeProgram(
        {QStringLiteral("あらし"), QStringLiteral("%1"), {QStringLiteral("出力  1  ON")}, {}});
    for (int i = 0; i < 1000; ++i)
        rogue->publish(
            ClassProtocol::PupilTopic(12, ClassProtocol::Channel::Inbox, QStringLiteral("flood")),
            program, false);
    QVERIFY(rogue->drain(20000));
    QTRY_COMPARE_WITH_TIMEOUT(r->console->savedCount(), 6, 20000);
    QTRY_COMPARE(ReceivedNotice(main), QStringLiteral("届いたプログラム (6)"));
    QTest::qWait(300);
    QCOMPARE(ReceivedNotice(main), QStringLiteral("届いたプログラム (6)"));
    QVERIFY(pupil.prompts.isEmpty());

    pupil.dialogKeys = QList<Qt::Key>(6, Qt::Key_F3);
    for (int left = 5; left >= 0; --left) {
        OpenNotice(main);
        QCOMPARE(ReceivedNotice(main),
                 left ? QStringLiteral("届いたプログラム (%1)").arg(left) : QString());
    }
    QCOMPARE(pupil.saveWindows, 6);
    QCOMPARE(
        pupil.prompts,
        QStringList(6, QStringLiteral("あらし さんより、ファイルを受信しました。\nコメント: %1")));
    QCOMPARE(pupil.mostOpen, 1);
}

// The lesson's case, with real key presses and releases on the real windows: a classmate's
// program is being asked about when the teacher sends one back with a comment, and the pupil
// presses Esc twice. The first Esc saves the classmate's program and opens the save window;
// the second Esc's press cancels that window, and its release lands on the teacher's question,
// which it must not answer. The teacher's program is then shown with its comment.
void tst_networkreceive::teacherFirstAndNoKeyAnswersTwice() {
    auto r = room(13, true);
    frmMain& main = *r->main;
    main.workbench().program().reset({QStringLiteral("出力  8  ON")});
    const QStringList teachers{QStringLiteral("出力  4  ON"), QStringLiteral("時間  1 秒")};
    const QString sent = dir_.filePath(QStringLiteral("sent13.zkw"));
    WriteProgram(sent, teachers);
    QSignalSpy arrived(r->client, &NetworkClient::DataArrival);
    r->taro->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_COMPARE(ReceivedNotice(main), QStringLiteral("届いたプログラム (1)"));

    // What the pupil sees and does, step by step, from inside whichever window is open.
    QStringList prompts;
    int saveWindows = 0;
    int step = 0;
    int ticks = 0;
    QPointer<frmMessage> teachersQuestion;
    r->messages.answers = {Messages::Answer::Yes};
    const auto key = [](QWidget* w, QEvent::Type type, Qt::Key k) {
        if (type == QEvent::KeyPress)
            QTest::keyPress(w->windowHandle(), k);
        else
            QTest::keyRelease(w->windowHandle(), k);
    };
    QTimer script;
    script.setInterval(10);
    connect(&script, &QTimer::timeout, this, [&] {
        auto* question = qobject_cast<frmMessage*>(QApplication::activeModalWidget());
        if (question && !question->property("seen").toBool()) {
            question->setProperty("seen", true);
            prompts.append(question->lblInput->text());
        }
        FileWindow* saving = main.fileWindow();
        if (saving && saving->isShowing() && !saving->property("seen").toBool()) {
            saving->setProperty("seen", true);
            ++saveWindows;
            // A save window the second Esc should never have opened: closed, so that the test
            // ends and says what went wrong.
            if (step >= 3)
                saving->reject();
        }
        ++ticks;
        switch (step) {
        case 0: // the classmate's question is open: the teacher sends
            if (question) {
                r->console->execute(QStringLiteral("send %1 ここを直してね").arg(sent));
                step = 1;
            }
            break;
        case 1: // once the teacher's program has come, the first Esc, pressed and released
            if (arrived.size() == 2) {
                key(question, QEvent::KeyPress, Qt::Key_Escape);
                key(question, QEvent::KeyRelease, Qt::Key_Escape);
                step = 2;
            }
            break;
        case 2: // the save window: the second Esc's press cancels it
            if (saving && saving->isShowing()) {
                key(saving, QEvent::KeyPress, Qt::Key_Escape);
                step = 3;
            }
            break;
        case 3: // its release lands on the next window, the teacher's question
            if (question) {
                teachersQuestion = question;
                key(question, QEvent::KeyRelease, Qt::Key_Escape);
                ticks = 0;
                step = 4;
            }
            break;
        case 4: // the question stays; the pupil reads it and shows the program (F2)
            if (ticks > 30 && question && question == teachersQuestion) {
                key(question, QEvent::KeyPress, Qt::Key_F2);
                key(question, QEvent::KeyRelease, Qt::Key_F2);
                step = 5;
            }
            break;
        default:
            break;
        }
    });
    script.start();
    OpenNotice(main);
    QTRY_COMPARE(step, 5);
    QTRY_COMPARE(main.workbench().store().entries(), teachers);
    script.stop();

    QCOMPARE(prompts,
             QStringList(
                 {QStringLiteral("たろう さんより、ファイルを受信しました。\nコメント: "),
                  QStringLiteral("先生から、プログラムが届きました。\nコメント: ここを直してね")}));
    QCOMPARE(saveWindows, 1);              // the cancelled one only: no second save window
    QCOMPARE(r->messages.shown.size(), 1); // the question before the edited program goes
    QCOMPARE(ReceivedNotice(main), QString());
    QVERIFY(
        QDir(main.workbench().session().DataFolder).entryList({"*.zkw"}, QDir::Files).isEmpty());
}

QTEST_MAIN(tst_networkreceive)
#include "tst_networkreceive.moc"
