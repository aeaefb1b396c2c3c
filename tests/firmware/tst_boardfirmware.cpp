// Every place a program runs, against the interpreter in virtual time: each program of the
// shared table (tests/TimingPrograms.h) goes through the crossing simulator's check and, after
// a transfer over the simulated serial line, through the board's firmware under simavr. Both
// must give the same output words in the same order as the interpreter, each within a
// millisecond of its time.
#include "../TimingPrograms.h"
#include "../interpreter/interp_helper.h"
#include "firmware/board_format.h"
#include "model/BoardProgram.h"
#include "model/ProgramFile.h"
#include "platform/core/BoardLink.h"
#include "simboard_helper.h"
#include "timeline.h"
#include "tools/zekosim/Check.h"
#include "tools/zekotrans/TransferJob.h"
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

#ifdef ZEKO_FIRMWARE_ELF

// Runs the board from a reset up to the horizon, switching the input at the given times. The
// times count from the start of the run, as the interpreter's do: after the reset the firmware
// first checks the stored program, up to a few milliseconds for a long one.
void RunBoard(SimBoard& board, const QList<InputToggle>& inputs, int horizonMs) {
    board.reset();
    QVERIFY(board.runUntilRunStarts());
    for (const InputToggle& t : inputs) {
        QVERIFY(board.runUntil(t.ms));
        board.setInput(t.on);
    }
    QVERIFY(board.runUntil(horizonMs));
    while (!board.changes.isEmpty() && board.changes.last().ms >= horizonMs)
        board.changes.removeLast();
}

#endif

namespace L = Line;

} // namespace

Q_DECLARE_METATYPE(QList<InputToggle>)

class TestBoardFirmware : public QObject {
    Q_OBJECT
private slots:
    void init();
    void timingTable_data();
    void timingTable();
    void refusedTransferKeepsProgram_data();
    void refusedTransferKeepsProgram();
    void liveSessionStopsStoredProgram();
    void powerCutDuringStore();
};

void TestBoardFirmware::init() {
#ifndef ZEKO_FIRMWARE_ELF
    if (QByteArray(QTest::currentTestFunction()) != "timingTable")
        QSKIP("the firmware or simavr is missing: run scripts/install-deps.sh");
#endif
}

void TestBoardFirmware::timingTable_data() {
    QTest::addColumn<int>("row");
    const QList<TimingProgram> table = TimingPrograms();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table[i].name) << i;
}

void TestBoardFirmware::timingTable() {
    QFETCH(int, row);
    const TimingProgram program = TimingPrograms().at(row);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(WriteTimingFiles(program, folder.path()));
    const QList<InputToggle> inputs = Toggles(program);
    const QList<Change> desktop =
        DesktopTimeline(program.lines, inputs, program.runMs, folder.path());
    QVERIFY(desktop.size() >= 2);
    if (program.expected) {
        QList<Change> model;
        for (const QString& change : QString::fromLatin1(program.expected).split(QLatin1Char(' ')))
            model.append({change.section(QLatin1Char(':'), 0, 0).toDouble(),
                          change.section(QLatin1Char(':'), 1).toInt()});
        const QString difference = Compare(desktop, model, 0.0);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("model: ") + difference));
    }

    // The check finds the my-commands beside the program file.
    qunsetenv("ZEKO_DATA_FOLDER");
    QString difference = Compare(CheckTimeline(program, folder.path()), desktop);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("check: ") + difference));

#ifdef ZEKO_FIRMWARE_ELF
    // The board gets the program as the transfer tool builds it from the class folder.
    const QString file = folder.filePath(QStringLiteral("program.zkw"));
    const BoardProgram compiled = CompileProgramFile(file, folder.path());
    QVERIFY2(compiled.ok(), qPrintable(compiled.message));
    SimBoard board;
    QVERIFY(board.runUntil(50));
    const BoardLink::Transfer t = board.transfer(compiled.image);
    QVERIFY2(t.done(), qPrintable(t.reason()));
    RunBoard(board, inputs, program.runMs);
    difference = Compare(board.changes, desktop);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("board: ") + difference));
#endif
}

void TestBoardFirmware::refusedTransferKeepsProgram_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("status");
    QTest::newRow("a byte changed on the way") << QStringLiteral("byte") << int(ZB_STATUS_CHECKSUM);
    QTest::newRow("the line broke off") << QStringLiteral("short") << int(ZB_STATUS_INCOMPLETE);
}

// A second transfer that arrives damaged is refused and the first program runs on after reset.
void TestBoardFirmware::refusedTransferKeepsProgram() {
#ifdef ZEKO_FIRMWARE_ELF
    QFETCH(QString, damage);
    QFETCH(int, status);
    const QStringList first{L::on(3), L::listedTime(1), L::off(3), L::on(4), L::jump(1)};
    const QStringList second{L::on(1), L::on(2), L::on(5), L::on(6), L::on(7), L::on(8)};
    SimBoard board;
    QVERIFY(board.runUntil(50));
    QVERIFY(board.transfer(CompileBoardProgram(first).image).done());

    const QByteArray image = CompileBoardProgram(second).image;
    const QList<QByteArray> chunks = BoardLink::Chunks(image);
    auto command = [&](const QByteArray& bytes, int id) {
        board.send(bytes);
        return board.waitFor([id](const BoardLink::Reply& r) {
            return r.type == BoardLink::Reply::Type::Command && r.command == id;
        });
    };
    QCOMPARE(command(BoardLink::begin(int(image.size())), ZB_SYSEX_BEGIN)->status,
             int(ZB_STATUS_OK));
    for (int i = 0; i < chunks.size(); ++i) {
        QByteArray chunk = chunks[i];
        if (damage == QStringLiteral("short") && i == chunks.size() - 1)
            break;
        if (damage == QStringLiteral("byte") && i == 1)
            chunk[2] = char(chunk[2] ^ 0x04);
        QCOMPARE(command(BoardLink::data(i * ZB_CHUNK, chunk), ZB_SYSEX_DATA)->status,
                 int(ZB_STATUS_OK));
    }
    QCOMPARE(command(BoardLink::commit(), ZB_SYSEX_COMMIT)->status, status);

    RunBoard(board, {}, 4005);
    const QString difference = Compare(board.changes, DesktopTimeline(first, {}, 4005));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
#endif
}

// A live session after a transfer: the stored program stops at the first live command, the
// pins follow the session's port writes, and the button is reported as pin 10 of port 1.
void TestBoardFirmware::liveSessionStopsStoredProgram() {
#ifdef ZEKO_FIRMWARE_ELF
    const QStringList lines{L::on(1),
                            L::on(2),
                            L::time(QStringLiteral("0.5")),
                            L::off(1),
                            L::time(QStringLiteral("0.5")),
                            L::jump(3)};
    SimBoard board;
    QVERIFY(board.runUntil(50));
    QVERIFY(board.transfer(CompileBoardProgram(lines).image).done());

    board.reset();
    const auto version = board.waitFor(
        [](const BoardLink::Reply& r) { return r.type == BoardLink::Reply::Type::Version; }, 100);
    QVERIFY(version);
    QCOMPARE(version->major, 2);
    board.send(BoardLink::firmwareQuery());
    const auto firmware = board.waitFor(
        [](const BoardLink::Reply& r) { return r.type == BoardLink::Reply::Type::Firmware; });
    QVERIFY(firmware);
    QCOMPARE(firmware->name, QStringLiteral(ZB_FIRMWARE_NAME));

    const int sessionMs = 1005;
    QVERIFY(board.runUntil(sessionMs));
    QList<Change> expected = DesktopTimeline(lines, {}, sessionMs);
    QVERIFY(expected.size() >= 3);

    // What the desktop's live board sends after opening the port.
    QByteArray hello;
    for (int pin = 2; pin <= 9; ++pin)
        hello += Firmata::setPinModeMessage(pin, Firmata::PinMode::Output);
    hello += Firmata::setPinModeMessage(10, Firmata::PinMode::Pullup) +
             Firmata::reportDigitalMessage(1, true);
    const double sessionStart = board.ms();
    board.send(hello);
    const auto first = board.waitFor([](const BoardLink::Reply& r) {
        return r.type == BoardLink::Reply::Type::Digital && r.port == 1;
    });
    QVERIFY(first);
    QCOMPARE(first->pins & 0x04, 0x04); // released: the pull-up holds pin 10 high
    expected.append({sessionStart, 0}); // the stored program's outputs go off

    const double writeAt = board.ms() + 300;
    QVERIFY(board.runUntil(writeAt));
    board.send(Firmata::digitalPortMessage(0, 0b00010100) + Firmata::digitalPortMessage(1, 0b10));
    expected.append({writeAt, 0b00000101}); // pins 2 and 4: outputs 1 and 3
    expected.append({writeAt, 0b10000101}); // then pin 9: output 8

    // Long enough for the stored program to have changed its outputs several times.
    QVERIFY(board.runUntil(writeAt + 2000));
    board.setInput(true);
    const auto pressed = board.waitFor([](const BoardLink::Reply& r) {
        return r.type == BoardLink::Reply::Type::Digital && r.port == 1;
    });
    QVERIFY(pressed);
    QCOMPARE(pressed->pins & 0x04, 0);
    QVERIFY(board.runUntil(board.ms() + 1000));

    // Board times of the session's own changes come from the harness: they follow the bytes
    // by the time the serial line takes, a millisecond or so.
    const QString difference = Compare(board.changes, expected, 5.0, 0.01);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
#endif
}

// A power cut while the board stores a program: every state the EEPROM can be left in, each
// byte written or not in the order the firmware writes them, and the byte under way torn,
// boots either the complete old program or the complete new one. Two stores are watched: one
// into a slot never used, and one over the program before the old one.
void TestBoardFirmware::powerCutDuringStore() {
#ifdef ZEKO_FIRMWARE_ELF
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QStringList body{L::on(2), L::off(5)};
    QVERIFY(WriteNewProgramText(folder.filePath(QStringLiteral("a.zkw")), ProgramText(body)));
    // Each shows every line within the watched time.
    const QList<QStringList> programs{
        {L::on(3), L::off(3), L::on(4), L::jump(1)},
        {L::on(1), L::on(2), L::on(5), L::on(6), L::on(7)},
        {L::on(5), L::my(QStringLiteral("a.zkw")), L::on(6), L::count(2, 1)}};
    auto readBody = [&body](const QString&, QString*) -> std::optional<QStringList> {
        return body;
    };
    const int horizon = 725;
    QList<QList<Change>> timelines;
    for (const QStringList& lines : programs)
        timelines.append(DesktopTimeline(lines, {}, horizon, folder.path()));

    SimBoard board;
    QVERIFY(board.runUntil(50));
    QVERIFY(board.transfer(CompileBoardProgram(programs[0]).image).done());
    for (int stored = 1; stored < programs.size(); ++stored) {
        const QByteArray image = CompileBoardProgram(programs[stored], {}, readBody).image;
        QVERIFY(!image.isEmpty());
        auto command = [&board](const QByteArray& bytes, int id) {
            board.send(bytes);
            return board.waitFor([id](const BoardLink::Reply& r) {
                return r.type == BoardLink::Reply::Type::Command && r.command == id;
            });
        };
        QCOMPARE(command(BoardLink::begin(int(image.size())), ZB_SYSEX_BEGIN)->status,
                 int(ZB_STATUS_OK));
        const QList<QByteArray> chunks = BoardLink::Chunks(image);
        for (int i = 0; i < chunks.size(); ++i)
            QCOMPARE(command(BoardLink::data(i * ZB_CHUNK, chunks[i]), ZB_SYSEX_DATA)->status,
                     int(ZB_STATUS_OK));

        // The commit, one instruction at a time, with every state of the EEPROM on the way.
        QList<QByteArray> states{board.eeprom()};
        board.send(BoardLink::commit());
        BoardLink::Parser parser;
        bool replied = false;
        for (qint64 n = 0; !replied && board.ms() < 10000; ++n) {
            QVERIFY(board.stepOnce());
            const QByteArray now = board.eeprom();
            if (now != states.last())
                states.append(now);
            if (n % 1000 == 0)
                for (const BoardLink::Reply& r : parser.feed(board.takeOutput()))
                    replied = replied || (r.type == BoardLink::Reply::Type::Command &&
                                          r.command == ZB_SYSEX_COMMIT && r.status == ZB_STATUS_OK);
        }
        QVERIFY(replied);
        QVERIFY(states.size() > image.size() / 2);

        // Each state as it was, and between two states the byte under way torn: erased,
        // written as zeros, or a mix of its old and new bits.
        QList<QByteArray> cuts;
        for (int k = 0; k < states.size(); ++k) {
            cuts.append(states[k]);
            if (k + 1 == states.size())
                break;
            int changed = -1;
            for (int i = 0; i < SimBoard::EepromSize; ++i) {
                if (states[k][i] != states[k + 1][i]) {
                    QCOMPARE(changed, -1); // the EEPROM takes one byte at a time
                    changed = i;
                }
            }
            const quint8 from = quint8(states[k][changed]), to = quint8(states[k + 1][changed]);
            for (quint8 torn : {quint8(0xFF), quint8(0x00), quint8(from & to), quint8(from | to)}) {
                if (torn == from || torn == to)
                    continue;
                QByteArray cut = states[k];
                cut[changed] = char(torn);
                cuts.append(cut);
            }
        }
        const QByteArray after = states.last();
        int oldBoots = 0, newBoots = 0;
        for (int k = 0; k < cuts.size(); ++k) {
            board.setEeprom(cuts[k]);
            RunBoard(board, {}, horizon);
            if (Compare(board.changes, timelines[stored - 1]).isEmpty())
                ++oldBoots;
            else if (Compare(board.changes, timelines[stored]).isEmpty())
                ++newBoots;
            else
                QFAIL(qPrintable(QStringLiteral("cut %1 of %2 boots neither program: %3")
                                     .arg(k)
                                     .arg(cuts.size())
                                     .arg(Show(board.changes))));
        }
        QVERIFY(oldBoots > 0 && newBoots > 0);
        board.setEeprom(after); // stored in full, for the next store
        RunBoard(board, {}, 10);
    }
#endif
}

QTEST_GUILESS_MAIN(TestBoardFirmware)
#include "tst_boardfirmware.moc"
