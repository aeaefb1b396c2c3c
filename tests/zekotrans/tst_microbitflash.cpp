// The desktop side of the micro:bit: its serial ports found by the interface chip's USB ids,
// and the firmware put on it through the drive the chip shows. A folder stands in for the
// drive; a timer plays the chip, which takes the hex, drops the drive while it flashes and
// brings it back, with FAIL.TXT when the flashing failed.
#include "platform/core/Microbit.h"
#include "tools/zekotrans/MicrobitFlash.h"
#include "tools/zekotrans/TransferWindow.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Plays the interface chip on the drive folder: once a .hex arrives it keeps its bytes, takes
// the drive away for a while and brings it back, with failText in FAIL.TXT unless it is empty.
// With comesBack false the drive stays away.
class FakeChip : public QObject {
public:
    FakeChip(const QString& drive, const QString& failText, bool comesBack)
        : drive_(drive), failText_(failText), comesBack_(comesBack) {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(20);
    }
    QByteArray received;

private:
    void poll() {
        const QStringList hexes = QDir(drive_).entryList({QStringLiteral("*.hex")}, QDir::Files);
        if (!hexes.isEmpty() && received.isEmpty()) {
            QFile file(QDir(drive_).filePath(hexes.first()));
            if (file.open(QIODevice::ReadOnly))
                received = file.readAll();
            QDir(drive_).removeRecursively();
            timer_.stop();
            if (comesBack_)
                QTimer::singleShot(300, this, [this] { comeBack(); });
        }
    }
    void comeBack() {
        QDir().mkpath(drive_);
        if (failText_.isEmpty())
            return;
        QFile fail(QDir(drive_).filePath(QStringLiteral("FAIL.TXT")));
        if (fail.open(QIODevice::WriteOnly))
            fail.write(failText_.toLatin1());
    }
    QString drive_, failText_;
    bool comesBack_;
    QTimer timer_;
};

} // namespace

class tst_microbitflash : public QObject {
    Q_OBJECT
private slots:
    void portsByUsbIds_data() {
        QTest::addColumn<bool>("hasIds");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<bool>("found");
        QTest::newRow("micro:bit") << true << 0x0D28 << 0x0204 << true;
        QTest::newRow("an Uno") << true << 0x2341 << 0x0043 << false;
        QTest::newRow("same vendor, other product") << true << 0x0D28 << 0x0205 << false;
        QTest::newRow("no ids (a pseudo-terminal)") << false << 0x0D28 << 0x0204 << false;
    }
    void portsByUsbIds() {
        QFETCH(bool, hasIds);
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(bool, found);
        const QList<Microbit::PortIds> ports{
            {QStringLiteral("/dev/ttyUSB0"), true, 0x0403, 0x6001},
            {QStringLiteral("/dev/ttyACM3"), hasIds, quint16(vendor), quint16(product)}};
        QCOMPARE(Microbit::Ports(ports),
                 found ? QStringList{QStringLiteral("/dev/ttyACM3")} : QStringList{});
    }

    void flashThroughTheDrive_data() {
        QTest::addColumn<QString>("failText");
        QTest::addColumn<bool>("comesBack");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("said");
        QTest::newRow("flashed") << QString() << true << true << QStringLiteral("書き込みました");
        QTest::newRow("FAIL.TXT") << QStringLiteral("The hex file cannot be decoded.") << true
                                  << false << QStringLiteral("The hex file cannot be decoded.");
        QTest::newRow("the drive stays away")
            << QString() << false << false << QStringLiteral("戻ってきません");
    }
    void flashThroughTheDrive() {
        QFETCH(QString, failText);
        QFETCH(bool, comesBack);
        QFETCH(bool, ok);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString drive = dir.filePath(QStringLiteral("MICROBIT"));
        QVERIFY(QDir().mkpath(drive));
        const QString hex = dir.filePath(QStringLiteral("zekoboard-microbit.hex"));
        QFile file(hex);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes(":020000040000FA\n:00000001FF\n");
        file.write(bytes);
        file.close();

        FakeChip chip(drive, failText, comesBack);
        MicrobitFlash job(hex, drive);
        job.pollMs = 20;
        job.goneWaitMs = 5000;
        job.backWaitMs = 1000;
        QSignalSpy finished(&job, &MicrobitFlash::finished);
        job.start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(chip.received, bytes);
        QCOMPARE(finished.first().at(0).toBool(), ok);
        QVERIFY2(finished.first().at(1).toString().contains(said),
                 qPrintable(finished.first().at(1).toString()));
    }

    // A drive that cannot take the file, and a drive that never goes away: a message each.
    void flashThatGoesWrong() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MicrobitFlash missing(dir.filePath(QStringLiteral("none.hex")), dir.path());
        QSignalSpy refused(&missing, &MicrobitFlash::finished);
        missing.start();
        QCOMPARE(refused.size(), 1);
        QVERIFY(!refused.first().at(0).toBool());

        const QString hex = dir.filePath(QStringLiteral("a.hex"));
        QFile file(hex);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(":00000001FF\n");
        file.close();
        MicrobitFlash unread(hex, dir.filePath(QStringLiteral("no drive")));
        QSignalSpy unwritten(&unread, &MicrobitFlash::finished);
        unread.start();
        QCOMPARE(unwritten.size(), 1);
        QVERIFY(unwritten.first().at(1).toString().contains(QStringLiteral("書き込めません")));

        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("MICROBIT"))));
        MicrobitFlash kept(hex, dir.filePath(QStringLiteral("MICROBIT")));
        kept.pollMs = 20;
        kept.goneWaitMs = 200;
        QSignalSpy stayed(&kept, &MicrobitFlash::finished);
        kept.start();
        QVERIFY(stayed.wait(5000));
        QVERIFY(!stayed.first().at(0).toBool());
        QVERIFY(stayed.first().at(1).toString().contains(QStringLiteral("受け取りませんでした")));
    }

#ifdef ZEKO_MICROBIT_HEX
    // zekotrans --flash with a MICROBIT drive mounted copies the built universal hex there.
    void windowFlashesTheMountedDrive() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString drive = dir.filePath(QStringLiteral("MICROBIT"));
        QVERIFY(QDir().mkpath(drive));
        FakeChip chip(drive, QString(), true);
        TransferWindow window;
        window.microbitDrives = [drive] { return QStringList{drive}; };
        window.flash(QString());
        QVERIFY(QTest::qWaitFor([&window] { return !window.resultText().contains("…"); }, 70000));
        QVERIFY2(window.succeeded(), qPrintable(window.resultText()));
        QFile hex(QStringLiteral(ZEKO_MICROBIT_HEX));
        QVERIFY(hex.open(QIODevice::ReadOnly));
        QCOMPARE(chip.received, hex.readAll());
    }
#endif
};

QTEST_MAIN(tst_microbitflash)
#include "tst_microbitflash.moc"
