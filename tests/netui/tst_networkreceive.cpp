// Programs from other pupils arriving at the window: shown, saved, held back during a run
// or a my-command, and a flood shown as one dialog.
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
    void floodShowsOneDialog();
};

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
void tst_networkreceive::floodShowsOneDialog() {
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

QTEST_MAIN(tst_networkreceive)
#include "tst_networkreceive.moc"
