/*
 * Checks the two sounds built into the program and the shared single-channel player that plays
 * them. `resources` reads each wave header field by field, then compares what WaveData derives
 * from it. `dropRule` drives the player with a TestClock that moves only by hand, so whether a
 * second request is dropped depends only on the time the test adds. `unplayableData` feeds the
 * player broken input. The player is one shared instance, so `dropRule` and `unplayableData` hand
 * it back a null clock when they end, and the silence test has to run first.
 */
#include "interpreter/Clock.h"
#include "shell/Sound.h"
#include "shell/WaveData.h"
#include <QAudioDevice>
#include <QMediaDevices>
#include <QtEndian>
#include <QtTest>

namespace {

// Time that moves only when the test says so.
class TestClock : public Clock {
public:
    quint32 now() const override { return t; }
    // The quint32 addition wraps modulo 2^32, so a long enough sleep carries t past zero.
    void sleep(int ms) override { t += quint32(ms); }
    quint32 t = 0xFFFFF000u; // close to the wrap, so the playing time must be taken wrap-safe
};

QStringList printed;
// Collects every message Qt logs while it is installed; the silence test compares this list
// against an empty one.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    printed.append(text);
}

// Reads a little-endian field at a byte offset; callers must first make sure the bytes are there,
// which is why `resources` checks for 44 bytes before reading.
quint32 u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 u16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

class tst_Sound : public QObject {
    Q_OBJECT

private slots:
    // Runs first: the first sound is where the audio system is looked for. On a machine
    // without audio (CI) nothing may be printed.
    void silentWithoutAudioDevice() {
        TestClock clock;
        SoundPlayer::instance().setClock(&clock);
        printed.clear();
        // The handler is swapped in only around the play call and restored right after it, so the
        // test framework's own output is not collected.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        PlayResourceSound(101, QStringLiteral("OPENINGWAVE"));
        qInstallMessageHandler(previous);
        QCOMPARE(printed, QStringList());
        QVERIFY(SoundPlayer::instance().isPlaying());
    }

    // The two sounds as built into the program, read byte by byte from their headers.
    void resources_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("samples");
        QTest::newRow("opening") << "OPENINGWAVE" << 101 << 8000 << 14893;
        QTest::newRow("key") << "KEY" << 102 << 11025 << 529;
    }
    void resources() {
        QFETCH(QString, type);
        QFETCH(int, id);
        QFETCH(int, rate);
        QFETCH(int, samples);
        const QByteArray file = LoadSoundResource(id, type);
        QVERIFY(file.size() >= 44);
        QCOMPARE(file.left(4), QByteArray("RIFF"));
        // The RIFF size counts everything after its own 8 bytes of tag and size.
        QCOMPARE(u32(file, 4), quint32(file.size() - 8));
        QCOMPARE(file.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(u32(file, 16), 16u);
        QCOMPARE(u16(file, 20), 1); // PCM
        QCOMPARE(u16(file, 22), 1); // mono
        QCOMPARE(u32(file, 24), quint32(rate));
        QCOMPARE(u32(file, 28), quint32(rate)); // bytes per second
        QCOMPARE(u16(file, 32), 1);             // bytes per sample
        QCOMPARE(u16(file, 34), 8);             // bits
        QCOMPARE(file.mid(36, 4), QByteArray("data"));
        QCOMPARE(u32(file, 40), quint32(samples));
        // Both data chunks are odd, so each carries one pad byte: the click is 44 + 529 + 1 = 574
        // bytes.
        QCOMPARE(file.size(), 44 + samples + samples % 2); // an odd chunk carries its pad byte

        const WaveData wave = WaveData::parse(file);
        QVERIFY(wave.valid);
        QCOMPARE(wave.frameCount(), qint64(samples));
        // The duration is rounded up: 529 samples at 11025 Hz give 529000 / 11025 ≈ 47.98, so 48
        // ms; the opening gives 14893000 / 8000 ≈ 1861.6, so 1862 ms.
        QCOMPARE(wave.durationMs(), (qint64(samples) * 1000 + rate - 1) / rate);
    }

    void unknownResourcesAreEmpty() {
        QVERIFY(LoadSoundResource(103, QStringLiteral("KEY")).isEmpty());
        QVERIFY(LoadSoundResource(101, QStringLiteral("KEY")).isEmpty());
        QVERIFY(LoadSoundResource(101, QStringLiteral("openingwave")).isEmpty());
    }

    // While one of our sounds plays, the next request is dropped and the playing data stays.
    void dropRule_data() {
        QTest::addColumn<QString>("firstType");
        QTest::addColumn<int>("firstId");
        QTest::addColumn<QString>("secondType");
        QTest::addColumn<int>("secondId");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("taken");
        // The opening sound lasts 14893 / 8000 s, the click 529 / 11025 s (both rounded up).
        QTest::newRow("click at once") << "OPENINGWAVE" << 101 << "KEY" << 102 << 0 << false;
        QTest::newRow("click in the opening")
            << "OPENINGWAVE" << 101 << "KEY" << 102 << 1000 << false;
        QTest::newRow("click at its last ms")
            << "OPENINGWAVE" << 101 << "KEY" << 102 << 1861 << false;
        // The opening lasts 1862 ms, so at 1861 ms it still holds the channel and at 1862 ms the
        // channel is free.
        QTest::newRow("click after the opening")
            << "OPENINGWAVE" << 101 << "KEY" << 102 << 1862 << true;
        QTest::newRow("two clicks 20 ms apart") << "KEY" << 102 << "KEY" << 102 << 20 << false;
        QTest::newRow("two clicks 47 ms apart") << "KEY" << 102 << "KEY" << 102 << 47 << false;
        // The click lasts 48 ms, so at 47 ms the second click is dropped and at 48 ms it is taken.
        QTest::newRow("two clicks 48 ms apart") << "KEY" << 102 << "KEY" << 102 << 48 << true;
        QTest::newRow("opening during a click")
            << "KEY" << 102 << "OPENINGWAVE" << 101 << 10 << false;
    }
    void dropRule() {
        QFETCH(QString, firstType);
        QFETCH(int, firstId);
        QFETCH(QString, secondType);
        QFETCH(int, secondId);
        QFETCH(int, afterMs);
        QFETCH(bool, taken);
        // Rows where the second sound is taken rely on the test clock ending the first one; with a
        // real output device the device decides that, so those rows are skipped.
        if (taken && !QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("a real audio device plays on its own time");
        SoundPlayer& player = SoundPlayer::instance();
        TestClock clock;
        player.setClock(&clock);
        const QByteArray first = LoadSoundResource(firstId, firstType);
        const QByteArray second = LoadSoundResource(secondId, secondType);

        PlayResourceSound(firstId, firstType);
        QVERIFY(player.isPlaying());
        QCOMPARE(player.SoundBuffer(), first);
        clock.sleep(afterMs);
        QCOMPARE(player.isPlaying(), !taken);
        PlayResourceSound(secondId, secondType);
        QCOMPARE(player.SoundBuffer(), taken ? second : first);
        QVERIFY(player.isPlaying());
        // The player stops reading this clock, which lives only until the end of this test.
        player.setClock(nullptr);
    }

    // Data that cannot be played sounds nothing and leaves the channel free.
    void unplayableData_data() {
        QTest::addColumn<QByteArray>("data");
        QByteArray key = LoadSoundResource(102, QStringLiteral("KEY"));
        QTest::newRow("not a wave") << QByteArray("hello, this is not a sound at all......");
        QTest::newRow("cut in the header") << key.left(30);
        QByteArray compressed = key;
        // Offset 20 is the format field that `resources` expects to be 1 (PCM); writing 2 marks
        // the data as not PCM.
        qToLittleEndian<quint16>(2, compressed.data() + 20);
        QTest::newRow("compressed") << compressed;
        // 44 bytes is the full header with the data chunk's samples cut off.
        QTest::newRow("no samples") << key.left(44);
    }
    void unplayableData() {
        QFETCH(QByteArray, data);
        SoundPlayer& player = SoundPlayer::instance();
        TestClock clock;
        player.setClock(&clock);
        QVERIFY(!player.play(data));
        QVERIFY(!player.isPlaying());
        // A refused play leaves the channel free, so a valid click is taken at once.
        QVERIFY(player.play(LoadSoundResource(102, QStringLiteral("KEY"))));
        player.setClock(nullptr);
    }
};

QTEST_MAIN(tst_Sound)
#include "tst_Sound.moc"
