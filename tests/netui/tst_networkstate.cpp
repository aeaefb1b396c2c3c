// The network state in the window: the server ending, the state label and the strip.
#include "tests/WindowControls.h"
#include "tests/netui/networklink_helper.h"

class tst_networkstate : public NetworkLinkTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void serverEndsNeverStackBoxes();
    void networkStateLabel();
    void networkLabelReadsAndTheStripFollows();
    void wrongClassIsNamed();
};

// The teacher ends the class server three times, the broker going down each time, while the
// window shows its real boxes: at most one box is open, and it asks nothing. The steps run
// from a timer, so they go on even inside a box's own event loop. During a run the same news
// goes to the strip and the run goes on.
void tst_networkstate::serverEndsNeverStackBoxes() {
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
        if ((changesAfter >= 4 || real.elapsed() > HangMs) && main.workbench().session().RunActive)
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
void tst_networkstate::networkStateLabel() {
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
void tst_networkstate::networkLabelReadsAndTheStripFollows() {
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

// A pupil who chose 11組 on a server that serves 10組 reads both on the strip, the label keeps
// it short beside the class chosen, and a send names it; once a server for 11組 is there, all
// is as usual.
void tst_networkstate::wrongClassIsNamed() {
    auto ten = console(10, QStringLiteral("１０組 理科室"));
    RecordingMessages messages;
    SimulatedBoard board;
    frmMain main(&messages, &board);
    auto client = std::make_unique<MqttNetworkClient>();
    client->setClassNumber(11);
    client->setServer(broker_.host(), broker_.port());
    client->setClassPassword(broker_.classPassword());
    client->session().setRetryDelays(100, 1000);
    MqttNetworkClient* raw = client.get();
    main.workbench().setNetworkClient(std::move(client));
    main.showClass(11); // as the class dialog's OK step does
    main.show();
    raw->Connect();
    QLabel* chosen = Label(main, QStringLiteral("lblClass"));
    QVERIFY(chosen->isVisible());
    QCOMPARE(chosen->text(), QStringLiteral("１１組"));
    const QString told =
        QStringLiteral("選んだクラス（１１組）とサーバのクラス（１０組）が違います。"
                       "ゼコ君を終了して起動し直し、クラスを選ぶときに「１０組」を"
                       "選んでください。");
    QLabel* label = Label(main, QStringLiteral("lblNetwork"));
    QTRY_COMPARE(OneLine(label), QStringLiteral("ネット: クラスが違います（サーバは１０組）"));
    QCOMPARE(main.workbench().panel().reason(), told);
    main.workbench().panel().clearReason();
    main.workbench().store().setEntries({QStringLiteral("出力  1  ON")});
    main.workbench().network().SendOverNetwork();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, NoNetworkBox + told);
    auto eleven = console(11, QStringLiteral("１１組"));
    QTRY_COMPARE(OneLine(label), QStringLiteral("ネット: 先生が閉じています"));
    QCOMPARE(main.workbench().panel().reason(), QString());
}

QTEST_MAIN(tst_networkstate)
#include "tst_networkstate.moc"
