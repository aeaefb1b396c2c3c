// The classroom network end to end: the server's state reaching the pupils, the relay, and
// the console keeping every program, across its restarts and the pupils' comings and goings.
// Every test uses its own class, so retained states do not leak between tests.
#include "tests/network/classroom_helper.h"

using namespace ClassProtocol;

Q_DECLARE_METATYPE(SendOutcome)

class tst_classroom : public ClassroomTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void serverStateReachesPupils();
    void consoleVanishingEndsTheServer();
    void relayReachesTheOtherPupils();
    void consoleKeepsEveryProgram();
    void consoleRestartLosesNothing();
    void pupilsGoneUnheardLeaveTheList();
    void presenceIsOnePerConnection();
};

void tst_classroom::serverStateReachesPupils() {
    Pupil early = pupil(1);
    auto teacher = console(1, QStringLiteral("理科室のサーバ"));
    QTRY_COMPARE(early.codes(), QStringList({"220 理科室のサーバ", "621"}));
    teacher->execute(QStringLiteral("open"));
    QTRY_COMPARE(early.codes().size(), 3);
    QCOMPARE(early.codes().last(), QStringLiteral("620"));

    // A pupil who comes later learns the state from the retained messages.
    Pupil late = pupil(1);
    QTRY_COMPARE(late.codes(), QStringList({"220 理科室のサーバ", "620"}));

    teacher->execute(QStringLiteral("announce 音楽室"));
    teacher->execute(QStringLiteral("close"));
    QTRY_COMPARE(early.codes(),
                 QStringList({"220 理科室のサーバ", "621", "620", "220 音楽室", "621"}));

    // A clean end says 999 once: the broker must not take it for a lost console and
    // publish the will as well.
    auto watcher = StartSession(broker_, 1);
    QSignalSpy heard(watcher.get(), &MqttSession::messageArrived);
    watcher->setSubscriptions({Topic(1, Channel::Server)});
    QTRY_COMPARE(heard.size(), 1); // the retained 220
    QVERIFY(!teacher->execute(QStringLiteral("quit")));
    QTRY_COMPARE(early.codes().last(), QStringLiteral("999"));
    QTRY_COMPARE(late.codes().last(), QStringLiteral("999"));
    QTest::qWait(300);
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard.at(1).at(1).toByteArray(), EncodeServerStatus(ServerEnded));

    // After the end a newcomer hears nothing: no running server, no open network.
    Pupil after = pupil(1);
    QTest::qWait(300);
    QCOMPARE(after.codes(), QStringList());
    QCOMPARE(early.programs->size() + late.programs->size(), 0);
}

void tst_classroom::consoleVanishingEndsTheServer() {
    Pupil p = pupil(2);
    auto teacher = console(2, QStringLiteral("A"));
    QTRY_COMPARE(p.codes(), QStringList({"220 A", "621"}));
    teacher.reset(); // gone without a word: the broker publishes the console's will
    QTRY_COMPARE(p.codes(), QStringList({"220 A", "621", "999"}));
}

void tst_classroom::relayReachesTheOtherPupils() {
    auto teacher = console(3, {}, 6, true);
    Pupil taro = pupil(3, QStringLiteral("たろう"));
    Pupil hanako = pupil(3, QStringLiteral("はなこ"));
    Pupil otherClass = pupil(4);
    const QStringList lines{QStringLiteral("出力  3  ON"), QStringLiteral("時間  1 秒"),
                            QStringLiteral("終了")};

    taro.client->SendProgram(lines);
    QTRY_COMPARE(hanako.programs->size(), 1);
    QCOMPARE(hanako.programs->at(0).at(0).toString(), QStringLiteral("たろう"));
    QCOMPARE(hanako.programs->at(0).at(1).toString(), QString());
    QCOMPARE(hanako.programs->at(0).at(2).toStringList(), lines);
    QTRY_COMPARE(teacher->savedCount(), 1);

    // With the relay off the console still keeps the program but hands it to nobody; the
    // teacher's own program sent afterwards is the first to arrive.
    teacher->execute(QStringLiteral("relay off"));
    hanako.client->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_COMPARE(teacher->savedCount(), 2);
    const QString file = dir_.filePath(QStringLiteral("teacher.zkw"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QStringEncoder cp932("cp932");
        f.write(cp932.encode(QStringLiteral("出力  8  ON\r\n終了\r\n")));
    }
    teacher->execute(QStringLiteral("send %1 よく見てね").arg(file));
    QTRY_COMPARE(taro.programs->size(), 1);
    QTRY_COMPARE(hanako.programs->size(), 2);
    for (const QList<QVariant>& got : {taro.programs->at(0), hanako.programs->at(1)}) {
        QCOMPARE(got.at(0).toString(), QStringLiteral("先生"));
        QCOMPARE(got.at(1).toString(), QStringLiteral("よく見てね"));
        QCOMPARE(got.at(2).toStringList(),
                 QStringList({QStringLiteral("出力  8  ON"), QStringLiteral("終了")}));
    }
    // Nobody got their own program back, and the other class heard nothing.
    QCOMPARE(taro.programs->size(), 1);
    QCOMPARE(otherClass.programs->size(), 0);
    QCOMPARE(teacher->relayedCount(), 1);
}

void tst_classroom::consoleKeepsEveryProgram() {
    auto teacher = console(5, {}, 100, true);
    std::vector<Pupil> pupils;
    for (int i = 0; i < 3; ++i)
        pupils.push_back(pupil(5, QStringLiteral("同じ名前")));
    // A malformed hand-in among the programs costs nothing.
    auto rogue = StartSession(broker_, 5, QStringLiteral("rogue"));
    publishAndWait(*rogue, PupilTopic(5, Channel::Inbox, QStringLiteral("rogue")), "{\"from\":");
    QSet<QString> expected;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3; ++i) {
            const QString line = QStringLiteral("出力  %1  ON ; %2").arg(i + 1).arg(round);
            pupils[size_t(i)].client->SendProgram({line});
            expected.insert(line + "\r\n");
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(teacher->savedCount(), 30, 10000);
    const QDir folder(dir_.filePath(QStringLiteral("received5")));
    const QStringList files = folder.entryList({QStringLiteral("*.zkw")}, QDir::Files);
    QCOMPARE(files.size(), 30);
    QSet<QString> contents;
    for (const QString& name : files) {
        QVERIFY(name.contains(QStringLiteral("同じ名前")));
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringDecoder cp932("cp932");
        contents.insert(cp932.decode(f.readAll()));
    }
    QCOMPARE(contents, expected);
}

// Programs handed in while the console is away reach it when it comes back. Until then the
// pupil hears that they have not reached the teacher; the receipts say so once they have.
void tst_classroom::consoleRestartLosesNothing() {
    auto teacher = console(9, {}, 6, true);
    Pupil p = pupil(9, QStringLiteral("るす"));
    p.client->setReceiptTimeout(500);
    QSignalSpy outcomes(p.client.get(), &NetworkClient::SendFinished);
    p.client->SendProgram({QStringLiteral("出力  1  ON")});
    QTRY_COMPARE(teacher->savedCount(), 1);
    QTRY_COMPARE(outcomes.size(), 1);
    teacher.reset(); // the console dies
    for (int i = 2; i <= 4; ++i)
        p.client->SendProgram({QStringLiteral("出力  %1  ON").arg(i)});
    QTRY_COMPARE(outcomes.size(), 4);
    QCOMPARE(p.client->undelivered(), 3);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(outcomes.at(i).at(0).value<SendOutcome>(),
                 i == 0 ? SendOutcome::Sent : SendOutcome::Undelivered);
    teacher = console(9, {}, 6, true);
    QTRY_COMPARE(teacher->savedCount(), 3);
    QTRY_COMPARE(outcomes.size(), 7);
    for (int i = 4; i < 7; ++i)
        QCOMPARE(outcomes.at(i).at(0).value<SendOutcome>(), SendOutcome::Sent);
    QCOMPARE(p.client->undelivered(), 0);
    // The broker's queued copies and the pupil's second sends are kept once each.
    QTest::qWait(300);
    QCOMPARE(teacher->savedCount(), 3);
    QSet<QString> kept;
    const QDir folder(dir_.filePath(QStringLiteral("received9")));
    QCOMPARE(folder.entryList({"*.zkw"}, QDir::Files).size(), 4);
    for (const QString& name : folder.entryList({"*.zkw"}, QDir::Files)) {
        QStringList lines;
        QString error;
        QVERIFY(ReadProgramLines(folder.filePath(name), &lines, &error));
        kept.insert(lines.join(u'|'));
    }
    QCOMPARE(kept, QSet<QString>({"出力  1  ON", "出力  2  ON", "出力  3  ON", "出力  4  ON"}));
}

// A pupil that left while the broker was down: the broker still keeps its presence, and
// nobody will clear it. The console's roll call after connecting finds it silent and takes it
// off the list and off the broker; a pupil that is there answers and stays.
void tst_classroom::pupilsGoneUnheardLeaveTheList() {
    const QString ghostTopic = PupilTopic(12, Channel::Pupils, QStringLiteral("ghost"));
    {
        auto ghost = StartSession(broker_, 12, QStringLiteral("ghost"));
        publishAndWait(*ghost, ghostTopic,
                       EncodePresence({QStringLiteral("おばけ"), 1767225600000}), true);
        ghost->stop(); // a clean end with no will: as if the broker had lost it
    }
    Pupil taro = pupil(12, QStringLiteral("たろう"));
    auto teacher =
        StartConsole(broker_, dir_.filePath(QStringLiteral("received12")), 12, QString(), 6, 1000);
    // The console lists the ghost first, from the broker's copy, whenever that comes.
    bool ghostListed = false;
    const auto seeList = [&] {
        ghostListed |= teacher->pupils().contains(QStringLiteral("ghost"));
    };
    seeList();
    connect(teacher.get(), &ClassroomConsole::pupilsChanged, this, seeList);
    QTRY_COMPARE(teacher->pupils().keys(), QStringList{taro.client->clientId()});
    QVERIFY(ghostListed);
    QCOMPARE(teacher->pupils().value(taro.client->clientId()).name, QStringLiteral("たろう"));

    // The broker keeps it no longer either.
    auto look = StartSession(broker_, -1);
    QSignalSpy kept(look.get(), &MqttSession::messageArrived);
    look->setSubscriptions({ghostTopic, PupilTopic(12, Channel::Pupils, taro.client->clientId())});
    QTRY_COMPARE(kept.size(), 1);
    QTest::qWait(200);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].at(0).toString(), PupilTopic(12, Channel::Pupils, taro.client->clientId()));
}

// One class login publishes presences for 2,000 ids other than its own, retained and live:
// the access list refuses them, and the list holds the connections that are there.
void tst_classroom::presenceIsOnePerConnection() {
    const int n = 13;
    auto teacher = console(n);
    Pupil taro = pupil(n, QStringLiteral("たろう"));
    auto rogue = StartSession(broker_, n, QStringLiteral("many"));
    const QByteArray presence = EncodePresence({QStringLiteral("だれか"), 1767225600000});
    for (int i = 0; i < 2000; ++i)
        rogue->publish(PupilTopic(n, Channel::Pupils, QStringLiteral("ghost%1").arg(i)), presence,
                       i % 2 == 0);
    publishAndWait(*rogue, PupilTopic(n, Channel::Pupils, QStringLiteral("many")), presence, true);
    QTRY_COMPARE(teacher->pupils().size(), 2);
    QTest::qWait(300);
    QCOMPARE(teacher->pupils().keys().size(), 2);
    QVERIFY(teacher->pupils().contains(QStringLiteral("many")));
    QVERIFY(teacher->pupils().contains(taro.client->clientId()));
    // A console started later finds none of them kept either.
    teacher = console(n);
    QTRY_COMPARE(teacher->pupils().size(), 2);
    QTest::qWait(300);
    QCOMPARE(teacher->pupils().size(), 2);
}

QTEST_GUILESS_MAIN(tst_classroom)
#include "tst_classroom.moc"
