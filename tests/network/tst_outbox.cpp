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
} // namespace

class tst_outbox : public ClassroomTest {
    Q_OBJECT
private slots:
    void initTestCase() { startBroker(); }
    void onlyRegularFilesAreTaken_data();
    void onlyRegularFilesAreTaken();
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
    QCOMPARE(outbox.count(), 1);
    QVERIFY(outbox.find(QStringLiteral("good-1")));
    QVERIFY(!outbox.find(QStringLiteral("bad-2")));
    QCOMPARE(outbox.skipped().size(), 1);
    QVERIFY(outbox.skipped().at(0).startsWith(QStringLiteral("bad-2.json: ")));
    QVERIFY(QFileInfo(bad).isSymLink() || QFileInfo::exists(bad));
}

// Twenty hand-ins wait from an earlier run; a console that takes a thousand a minute gets them
// all at once, not five a minute.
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
    QCOMPARE(pupil.undelivered(), 20);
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
