// The pupil's outbox as files on the disk and as traffic on a real broker: what in the folder
// is taken up, how fast the waiting hand-ins reach the console, and the console's closed
// network.
#include "tests/network/classroom_helper.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

using namespace ClassProtocol;

namespace {
// A hand-in as the outbox writes it: the program on the wire, its class and its time.
QByteArray HandInFile(const QString& handIn, int classNumber, const QString& line,
                      const QString& pad = {}) {
    QJsonObject object =
        QJsonDocument::fromJson(
            EncodeProgram({QStringLiteral("あずけ"), QString(), {line}, QString(), handIn}))
            .object();
    object.insert(QStringLiteral("class"), classNumber);
    object.insert(QStringLiteral("queued"), 1.0e12);
    if (!pad.isEmpty())
        object.insert(QStringLiteral("pad"), pad);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hand-ins "h-1" to "h-<count>" of class 3 added through an outbox, as a run leaves them.
void Fill(const QString& folder, int count) {
    Outbox outbox;
    outbox.setFolder(folder);
    for (int i = 1; i <= count; ++i) {
        const QString id = QStringLiteral("h-%1").arg(i);
        QVERIFY(outbox.add(
            3,
            {QStringLiteral("あずけ"), QString(), {QStringLiteral("出力  1  ON")}, QString(), id},
            1000 + i, QStringLiteral("login-%1").arg(i)));
    }
}

// The ids waiting, in their order, once the outbox has read what it reads in the background.
QStringList Taken(Outbox& outbox) {
    if (!QTest::qWaitFor([&] { return !outbox.loading(); }))
        return {QStringLiteral("still loading")};
    QStringList ids;
    for (const Outbox::Entry& e : outbox.entries(3))
        ids.append(e.handIn);
    return ids;
}
} // namespace

class tst_outbox : public ClassroomTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void onlyRegularFilesAreTaken_data();
    void onlyRegularFilesAreTaken();
    void startUpReadsNoHandIn();
    void damagedIndexLosesNothing_data();
    void damagedIndexLosesNothing();
    void receiptWhileReadingIsKept();
    void drainsAsFastAsTheServerTakes();
    void closedNetworkRefusesHandIns();

private:
    int archived(int classNumber) const {
        return int(QDir(dir_.filePath(QStringLiteral("received%1").arg(classNumber)))
                       .entryList({QStringLiteral("*.zkw")}, QDir::Files)
                       .size());
    }
};

// Beside a hand-in of ours, one entry that is none: it stays where it is and is not sent, and
// taking up the folder neither waits on it nor reads it without end.
void tst_outbox::onlyRegularFilesAreTaken_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to /dev/zero") << "zero";
    QTest::newRow("a link to /dev/urandom") << "urandom";
    QTest::newRow("a link to a hand-in elsewhere") << "elsewhere";
    QTest::newRow("a dangling link") << "dangling";
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("beyond the wire's limit") << "large";
}

void tst_outbox::onlyRegularFilesAreTaken() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("outbox"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Write(QDir(folder).filePath(QStringLiteral("good-1.json")),
                  HandInFile(QStringLiteral("good-1"), 3, QStringLiteral("出力  1  ON"))));
    const QString bad = QDir(folder).filePath(QStringLiteral("bad-2.json"));
    const QByteArray badHandIn = HandInFile(QStringLiteral("bad-2"), 3, QStringLiteral("終了"));
    if (kind == u"zero" || kind == u"urandom") {
        QVERIFY(QFile::link(QStringLiteral("/dev/") + kind, bad));
    } else if (kind == u"elsewhere") {
        const QString target = dir.filePath(QStringLiteral("bad-2.json"));
        QVERIFY(Write(target, badHandIn));
        QVERIFY(QFile::link(target, bad));
    } else if (kind == u"dangling") {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nothing")), bad));
    } else if (kind == u"pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(bad));
    } else {
        QVERIFY(Write(bad, HandInFile(QStringLiteral("bad-2"), 3, QStringLiteral("終了"),
                                      QString(MaxPayloadBytes, u'x'))));
    }

    Outbox outbox;
    outbox.setFolder(folder);
    QTRY_VERIFY(!outbox.loading());
    QCOMPARE(outbox.count(), 1);
    QVERIFY(outbox.find(QStringLiteral("good-1")));
    QVERIFY(!outbox.find(QStringLiteral("bad-2")));
    QCOMPARE(outbox.skipped().size(), 1);
    QVERIFY(outbox.skipped().at(0).startsWith(QStringLiteral("bad-2.json: ")));
    QVERIFY(QFileInfo(bad).isSymLink() || QFileInfo::exists(bad));
}

// A hundred hand-ins wait from an earlier run: taking them up reads none of their files, and
// sending one reads that one. Files of the format before the index (no index beside them) are
// read in the background, once; after that the index vouches for them.
void tst_outbox::startUpReadsNoHandIn() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("outbox"));
    Fill(folder, 100);
    Outbox outbox;
    outbox.setFolder(folder);
    QVERIFY(!outbox.loading());
    QCOMPARE(outbox.count(), 100);
    QCOMPARE(outbox.filesRead(), 0);
    const Outbox::Entry* last = outbox.find(QStringLiteral("h-100"));
    QVERIFY(last);
    QCOMPARE(last->queued, 1100);
    QCOMPARE(last->login, QStringLiteral("login-100"));
    QCOMPARE(last->lines, 1);
    QCOMPARE(outbox.read(QStringLiteral("h-7"))->handIn, QStringLiteral("h-7"));
    QCOMPARE(outbox.filesRead(), 1);

    QVERIFY(QFile::remove(QDir(folder).filePath(QLatin1String(Outbox::IndexName))));
    bool told = false;
    outbox.setFolder(folder, [&] { told = true; });
    QVERIFY(outbox.loading());
    QCOMPARE(outbox.count(), 0);
    QTRY_VERIFY(told);
    QCOMPARE(outbox.count(), 100);
    QCOMPARE(outbox.filesRead(), 100);
    QCOMPARE(outbox.find(QStringLiteral("h-100"))->login, QStringLiteral("login-100"));

    Outbox again;
    again.setFolder(folder);
    QCOMPARE(again.count(), 100);
    QCOMPARE(again.filesRead(), 0);
}

// The index beside three hand-ins, damaged or out of date: every hand-in is still taken once,
// as its file says, none that has gone comes back, and the index is mended (the next start
// reads no file).
void tst_outbox::damagedIndexLosesNothing_data() {
    QTest::addColumn<QString>("damage");
    for (const char* damage :
         {"missing", "empty", "cut mid-line", "junk line", "NUL bytes", "one line of 20 MB",
          "a line twice", "a line of a sent hand-in", "a file changed since",
          "a file replaced by an older one", "a link to /dev/zero", "a folder"})
        QTest::newRow(damage) << QString::fromLatin1(damage);
}

void tst_outbox::damagedIndexLosesNothing() {
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("outbox"));
    Fill(folder, 4);
    const QString indexPath = QDir(folder).filePath(QLatin1String(Outbox::IndexName));
    QFile index(indexPath);
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QByteArray lines = index.readAll();
    index.close();
    QCOMPARE(lines.count('\n'), 4);
    // h-4 was confirmed: its file went, its line stays.
    QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("h-4.json"))));
    const auto rewrite = [&](const QByteArray& bytes) {
        QVERIFY(QFile::remove(indexPath));
        QVERIFY(Write(indexPath, bytes));
    };
    const QString two = QDir(folder).filePath(QStringLiteral("h-2.json"));
    const QByteArray twoAsClass5 =
        HandInFile(QStringLiteral("h-2"), 5, QStringLiteral("出力  2  ON"));
    if (damage == u"missing") {
        QVERIFY(QFile::remove(indexPath));
    } else if (damage == u"empty") {
        rewrite({});
    } else if (damage == u"cut mid-line") {
        rewrite(lines.left(lines.indexOf('\n') + 20));
    } else if (damage == u"junk line") {
        rewrite("{\"id\":\"h-9\",\"class\":3}\n" + lines + "not json\n");
    } else if (damage == u"NUL bytes") {
        rewrite(QByteArray(40, '\0') + lines.mid(40));
    } else if (damage == u"one line of 20 MB") {
        rewrite(lines + QByteArray(20 * 1024 * 1024, 'x') + '\n');
    } else if (damage == u"a line twice") {
        rewrite(lines + lines);
    } else if (damage == u"a line of a sent hand-in") {
        // Nothing more to do: h-4 has gone.
    } else if (damage == u"a file changed since") {
        QTest::qWait(20);
        QVERIFY(Write(two, twoAsClass5));
    } else if (damage == u"a file replaced by an older one") {
        const QString older = dir.filePath(QStringLiteral("older.json"));
        QVERIFY(Write(older, twoAsClass5));
        QVERIFY(QFile::remove(two));
        QVERIFY(QFile::rename(older, two));
    } else if (damage == u"a link to /dev/zero") {
        QVERIFY(QFile::remove(indexPath));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), indexPath));
    } else {
        QVERIFY(QFile::remove(indexPath));
        QVERIFY(QDir().mkpath(indexPath));
    }
    const bool classChanged = damage.startsWith(u"a file");
    const QStringList expected =
        classChanged ? QStringList{"h-1", "h-3"} : QStringList{"h-1", "h-2", "h-3"};

    Outbox outbox;
    outbox.setFolder(folder);
    QCOMPARE(Taken(outbox), expected);
    QCOMPARE(outbox.entries(5).size(), classChanged ? 1 : 0);
    QCOMPARE(outbox.count(), 3);
    QVERIFY(outbox.skipped().isEmpty());
    QVERIFY(!outbox.find(QStringLiteral("h-4")));
    QVERIFY(!outbox.find(QStringLiteral("h-9")));

    // A folder in its place is left; anything else is written anew.
    if (damage == u"a folder")
        return;
    Outbox next;
    next.setFolder(folder);
    QVERIFY(!next.loading());
    QCOMPARE(Taken(next), expected);
    QCOMPARE(next.filesRead(), 0);
    QVERIFY(!QFileInfo(indexPath).isSymLink());
}

// A receipt can come for a hand-in whose file is still being read: it is gone for good, and
// the reading does not bring it back to go again.
void tst_outbox::receiptWhileReadingIsKept() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("outbox"));
    Fill(folder, 3);
    QVERIFY(QFile::remove(QDir(folder).filePath(QLatin1String(Outbox::IndexName))));
    Outbox outbox;
    outbox.setFolder(folder);
    QVERIFY(outbox.loading());
    QVERIFY(outbox.remove(QStringLiteral("h-2")));
    QVERIFY(!outbox.remove(QStringLiteral("h-2")));
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("h-2.json"))));
    QCOMPARE(Taken(outbox), (QStringList{"h-1", "h-3"}));
    // Sent whole: nothing is left behind, not even the index.
    QVERIFY(outbox.remove(QStringLiteral("h-1")));
    QVERIFY(outbox.remove(QStringLiteral("h-3")));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// Twenty hand-ins wait from an earlier run (without the index); a console that takes a thousand a
// minute gets them all at once, not five a minute.
void tst_outbox::drainsAsFastAsTheServerTakes() {
    const int n = 7;
    const QString folder = dir_.filePath(QStringLiteral("outbox7"));
    QVERIFY(QDir().mkpath(folder));
    for (int i = 1; i <= 20; ++i) {
        const QString id = QStringLiteral("wait-%1").arg(i);
        QVERIFY(Write(QDir(folder).filePath(id + QStringLiteral(".json")),
                      HandInFile(id, n, QStringLiteral("出力  %1  ON").arg(i % 8 + 1))));
    }
    auto teacher = console(n, QString(), 1000);
    teacher->setNetworkOpen(true);
    MqttNetworkClient pupil;
    pupil.setClassNumber(n);
    pupil.setOutboxFolder(folder);
    QTRY_COMPARE(pupil.undelivered(), 20);
    // Read once in the background; the list of them reads none again, the one chosen is read.
    QCOMPARE(pupil.outbox().filesRead(), 20);
    QCOMPARE(pupil.waitingPrograms().size(), 20);
    QCOMPARE(pupil.outbox().filesRead(), 20);
    QCOMPARE(pupil.waitingProgram(QStringLiteral("wait-3")),
             QStringList{QStringLiteral("出力  4  ON")});
    QCOMPARE(pupil.outbox().filesRead(), 21);
    pupil.setServer(broker_.host(), broker_.port());
    pupil.setClassPassword(broker_.classPassword());
    pupil.Connect();
    QTRY_COMPARE_WITH_TIMEOUT(archived(n), 20, 10000);
    QTRY_COMPARE(pupil.undelivered(), 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
}

// While the teacher has the network closed (as it is when the console starts), a hand-in is
// neither kept nor relayed nor confirmed: the pupil gets the refusal in place of a receipt.
// Opened, the same hand-in is taken.
void tst_outbox::closedNetworkRefusesHandIns() {
    const int n = 8;
    auto teacher = console(n);
    QSignalSpy said(teacher.get(), &ClassroomConsole::output);
    auto shut = StartSession(broker_, n, QStringLiteral("shut"));
    QSignalSpy heard(shut.get(), &MqttSession::messageArrived);
    shut->setSubscriptions({PupilTopic(n, Channel::Receipts, QStringLiteral("shut"))});
    QTest::qWait(200);
    const QString inbox = PupilTopic(n, Channel::Inbox, QStringLiteral("shut"));
    const QByteArray handIn = EncodeProgram({QStringLiteral("しめ"),
                                             QString(),
                                             {QStringLiteral("出力  1  ON")},
                                             QString(),
                                             QStringLiteral("c-1")});
    shut->publish(inbox, handIn, false);
    QTRY_COMPARE(heard.size(), 1);
    QCOMPARE(heard.at(0).at(1).toByteArray(),
             QByteArray(R"({"reason":"network_closed","refused":"c-1"})"));
    QCOMPARE(teacher->savedCount(), 0);
    QCOMPARE(teacher->relayedCount(), 0);
    QCOMPARE(archived(n), 0);
    QVERIFY(std::any_of(said.begin(), said.end(), [](const QList<QVariant>& line) {
        return line.at(0).toString().contains(QStringLiteral("受け取りませんでした"));
    }));

    teacher->setNetworkOpen(true);
    shut->publish(inbox, handIn, false);
    QTRY_COMPARE(heard.size(), 2);
    QCOMPARE(heard.at(1).at(1).toByteArray(), EncodeReceipt(QStringLiteral("c-1")));
    QCOMPARE(archived(n), 1);
}

QTEST_GUILESS_MAIN(tst_outbox)
#include "tst_outbox.moc"
