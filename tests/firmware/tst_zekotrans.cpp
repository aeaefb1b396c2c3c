// The transfer tool's serial side against boards on a pseudo-terminal: the real firmware under
// simavr, a Firmata board with other firmware, and a port where nothing answers.
#include "firmware/board_format.h"
#include "model/BoardProgram.h"
#include "model/ProgramFile.h"
#include "platform/core/FirmataBoard.h"
#include "simboard_helper.h"
#include "tools/zekotrans/TransferJob.h"
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace {

// The board's end of a serial line: the tool opens slave(), the test reads and writes master.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        slave_ = QString::fromLocal8Bit(ptsname(master_));
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (master_ >= 0)
            ::close(master_);
    }
    QString slave() const { return slave_; }
    QByteArray read() {
        QByteArray out;
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                return out;
            out.append(buf, int(n));
        }
    }
    void write(const QByteArray& bytes) {
        if (!bytes.isEmpty() && ::write(master_, bytes.constData(), size_t(bytes.size())) < 0)
            qWarning("write to the pseudo-terminal failed");
    }

private:
    int master_ = -1;
    QString slave_;
};

struct Outcome {
    bool ok = false;
    QString message;
    int lastDone = -1;
    int total = 0;
    bool ended = false;
};

// Runs the job while peer() plays the board every couple of milliseconds.
Outcome Run(TransferJob& job, const std::function<void()>& peer) {
    Outcome out;
    QEventLoop loop;
    QObject::connect(&job, &TransferJob::progress, [&out](int done, int total) {
        out.lastDone = done;
        out.total = total;
    });
    QObject::connect(&job, &TransferJob::finished, [&](bool ok, const QString& message) {
        out.ok = ok;
        out.message = message;
        out.ended = true;
        loop.quit();
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, peer);
    tick.start(2);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    job.start();
    if (!out.ended)
        loop.exec();
    return out;
}

const QStringList Program{QStringLiteral("出力  1  ON"), QStringLiteral("出力  2  ON"),
                          QStringLiteral("時間  1  秒")};

} // namespace

class tst_zekotrans : public QObject {
    Q_OBJECT
private slots:
    void transfersAndTheBoardRunsIt();
    void damagedTransferIsRefused();
    void boardWithOtherFirmware_data();
    void boardWithOtherFirmware();
    void programFileWithMyCommands();
    void noBoard();
    void liveBoardStopsTheStoredProgram();
};

// The whole road: found, transferred, read back; after its reset the board runs the program.
void tst_zekotrans::transfersAndTheBoardRunsIt() {
#ifndef ZEKO_FIRMWARE_ELF
    QSKIP("the firmware or simavr is missing: run scripts/install-deps.sh");
#else
    Pty pty;
    QVERIFY(!pty.slave().isEmpty());
    SimBoard board;
    QVERIFY(board.runUntil(20));
    const BoardProgram program = CompileBoardProgram(Program);
    TransferJob job(program.image, {pty.slave()});
    const Outcome out = Run(job, [&] {
        board.send(pty.read());
        board.runUntil(board.ms() + 5);
        pty.write(board.takeOutput());
    });
    QVERIFY(out.ended);
    QCOMPARE(out.message, TransferText::Done());
    QVERIFY(out.ok);
    QVERIFY(out.total > 2);
    QCOMPARE(out.lastDone, out.total);

    board.reset();
    QVERIFY(board.runUntil(300));
    QCOMPARE(board.changes.size(), 2);
    QCOMPARE(board.changes[0].word, 1);
    QCOMPARE(board.changes[1].word, 3);
#endif
}

// A byte of the first chunk changed on the way: the board refuses the program.
void tst_zekotrans::damagedTransferIsRefused() {
#ifndef ZEKO_FIRMWARE_ELF
    QSKIP("the firmware or simavr is missing: run scripts/install-deps.sh");
#else
    Pty pty;
    SimBoard board;
    QVERIFY(board.runUntil(20));
    TransferJob job(CompileBoardProgram(Program).image, {pty.slave()});
    QByteArray sent;
    const Outcome out = Run(job, [&] {
        QByteArray bytes = pty.read();
        // The version query, the firmware query and the begin take 9 bytes; then the first
        // chunk's sysex start, id and offset; byte 15 is a data byte of the image.
        for (int i = 0; i < bytes.size(); ++i)
            if (sent.size() + i == 15)
                bytes[i] = char(bytes[i] ^ 0x01);
        sent += bytes;
        board.send(bytes);
        board.runUntil(board.ms() + 5);
        pty.write(board.takeOutput());
    });
    QVERIFY(!out.ok);
    QCOMPARE(out.message, TransferText::Refused(BoardLink::StatusText(ZB_STATUS_CHECKSUM)));
    QCOMPARE(quint8(sent.at(9)), quint8(0xF0));
    QCOMPARE(quint8(sent.at(10)), quint8(ZB_SYSEX_DATA));
#endif
}

// A board that speaks Firmata under another firmware, or under this firmware's earlier form that
// stores programs differently: nothing is sent, the hint says --flash.
void tst_zekotrans::boardWithOtherFirmware_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("major");
    QTest::addColumn<QString>("message");
    QTest::newRow("StandardFirmata")
        << QByteArray("StandardFirmata.ino") << 2 << TransferText::OtherFirmware();
    QTest::newRow("earlier firmware")
        << QByteArray(ZB_FIRMWARE_NAME) << ZB_FIRMWARE_MAJOR - 1 << TransferText::OldFirmware();
}

void tst_zekotrans::boardWithOtherFirmware() {
    QFETCH(QByteArray, name);
    QFETCH(int, major);
    QFETCH(QString, message);
    Pty pty;
    QVERIFY(!pty.slave().isEmpty());
    TransferJob job(CompileBoardProgram(Program).image, {pty.slave()});
    job.replyWaitMs = 500;
    QByteArray received;
    const Outcome out = Run(job, [&] {
        const QByteArray bytes = pty.read();
        received += bytes;
        if (bytes.contains(char(0xF9)))
            pty.write(QByteArray("\xF9\x02\x05", 3));
        if (bytes.contains(QByteArray("\xF0\x79\xF7", 3))) {
            QByteArray reply("\xF0\x79", 2);
            reply += char(major);
            reply += char(0);
            for (char c : name)
                reply += QByteArray(1, c) + char(0);
            pty.write(reply + char(0xF7));
        }
    });
    QVERIFY(!out.ok);
    QCOMPARE(out.message, message);
    QVERIFY(out.message.contains(QStringLiteral("--flash")));
    QVERIFY(!received.contains(QByteArray("\xF0\x01", 2))); // no begin of a transfer
}

// The program file and its my-commands, read from the class folder as a run reads them.
void tst_zekotrans::programFileWithMyCommands() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("class")));
    const QString classFolder = dir.filePath(QStringLiteral("class"));
    const QString file = dir.filePath(QStringLiteral("p.zkw"));
    QVERIFY(WriteNewProgramText(file, QStringLiteral("出力  1  ON\r\nマイ命令  a.zkw\r\n")));
    // A file beside the program but outside the class folder is not read; the message names
    // the file.
    QVERIFY(WriteNewProgramText(dir.filePath(QStringLiteral("a.zkw")),
                                QStringLiteral("出力  3  ON\r\n")));
    BoardProgram program = CompileProgramFile(file, classFolder);
    QVERIFY(!program.ok());
    QVERIFY2(program.message.contains(QStringLiteral("a.zkw が見つかりません")),
             qPrintable(program.message));
    QVERIFY(WriteNewProgramText(file, QStringLiteral("マイ命令  ../a.zkw\r\n")));
    QVERIFY(!CompileProgramFile(file, classFolder).ok());

    QVERIFY(WriteNewProgramText(file, QStringLiteral("出力  1  ON\r\nマイ命令  a.zkw\r\n")));
    QVERIFY(WriteNewProgramText(classFolder + QStringLiteral("/a.zkw"),
                                QStringLiteral("出力  2  ON\r\n")));
    program = CompileProgramFile(file, classFolder);
    QVERIFY2(program.ok(), qPrintable(program.message));
    QCOMPARE(program.image,
             CompileBoardProgram(
                 {QStringLiteral("出力  1  ON"), QStringLiteral("マイ命令  a.zkw")}, QString(),
                 [](const QString&, QString*) {
                     return std::optional<QStringList>(QStringList{QStringLiteral("出力  2  ON")});
                 })
                 .image);
    QVERIFY(!CompileProgramFile(dir.filePath(QStringLiteral("none.zkw")), classFolder).ok());
}

// A port where nothing answers, and a port that cannot be opened, which is named.
void tst_zekotrans::noBoard() {
    Pty silent;
    TransferJob quiet(CompileBoardProgram(Program).image, {silent.slave()});
    quiet.versionWaitMs = 300;
    Outcome out = Run(quiet, [&] { silent.read(); });
    QVERIFY(!out.ok);
    QCOMPARE(out.message, TransferText::NoBoard());

    const QString missing = QStringLiteral("/dev/zeko-no-such-port");
    TransferJob none(CompileBoardProgram(Program).image, {missing});
    out = Run(none, [] {});
    QVERIFY(!out.ok);
    QVERIFY2(out.message.startsWith(missing), qPrintable(out.message));
}

// After a transfer the program's own board is also the live board: the desktop's Firmata
// backend opens it, the stored program stops, and outputs and input go through the session.
void tst_zekotrans::liveBoardStopsTheStoredProgram() {
#ifndef ZEKO_FIRMWARE_ELF
    QSKIP("the firmware or simavr is missing: run scripts/install-deps.sh");
#else
    Pty pty;
    SimBoard board;
    QVERIFY(board.runUntil(20));
    // Output 1 blinks every 640 ms for as long as the program runs.
    const QStringList blink{QStringLiteral("出力  1  ON"), QStringLiteral("時間  0.5  秒"),
                            QStringLiteral("出力  1  OFF"), QStringLiteral("時間  0.5  秒"),
                            QStringLiteral("飛べ  1 行へ")};
    QVERIFY(board.transfer(CompileBoardProgram(blink).image).done());
    board.reset();

    // The board runs beside the test, a little faster than real time, as the backend blocks
    // while it waits for the version.
    std::atomic<bool> stop{false};
    std::atomic<int> press{-1};
    std::atomic<double> simulatedMs{0};
    std::thread bridge([&] {
        while (!stop) {
            const int p = press.exchange(-1);
            if (p >= 0)
                board.setInput(p != 0);
            board.send(pty.read());
            board.runUntil(board.ms() + 2);
            pty.write(board.takeOutput());
            simulatedMs = board.ms();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    FirmataBoard live(pty.slave(), FirmataPins{});
    const bool opened = live.open();
    if (opened) {
        QTest::qWait(300);
        live.OutputWord(888, 0x80); // output 8 on
        press = 1;
        QTRY_VERIFY_WITH_TIMEOUT((live.InputWord(889) & 128) != 0, 10000);
        const double then = simulatedMs;
        QTRY_VERIFY_WITH_TIMEOUT(simulatedMs > then + 1500, 60000);
    }
    stop = true;
    bridge.join();
    QVERIFY2(opened, qPrintable(live.error()));

    QVERIFY(board.changes.size() >= 2);
    const Change last = board.changes.last();
    QCOMPARE(last.word, 0x80);
    // More than two blinks' time with output 1 left alone: the stored program has stopped.
    QVERIFY2(board.ms() - last.ms > 1500, qPrintable(QString::number(board.ms() - last.ms)));
#endif
}

QTEST_GUILESS_MAIN(tst_zekotrans)
#include "tst_zekotrans.moc"
