// The micro:bit firmware against the interpreter in virtual time: the V1 image runs on QEMU's
// microbit machine, gets each program of the shared table (tests/TimingPrograms.h) over its
// serial line and must give the same output words in the same order as the interpreter, each
// within 1 % or 5 ms of its time. The V2 image is only built here: its vector table and pin
// table are read back from the ELF.
#include "firmware/board_format.h"
#include "model/BoardProgram.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/Messages.h"
#include "qemuboard_helper.h"
#include "timeline.h"
#include "tools/zekotrans/TransferJob.h"
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Outputs 1 to 8 on P0, P1, P2, P12, P13, P14, P15, P16 of the edge connector, button A.
const QList<int> V1Outputs{3, 2, 1, 20, 23, 22, 21, 16};
constexpr int V1Button = 17;

// A symbol of a little-endian 32-bit ELF file: its address, and its bytes when it lies in a
// section with contents. Address 0 and no bytes when there is none.
struct ElfSymbol {
    quint32 address = 0;
    QByteArray bytes;
};

ElfSymbol FindSymbol(const QByteArray& elf, const QByteArray& name) {
    const auto u32 = [&elf](quint32 at) {
        return at + 4 <= quint32(elf.size()) ? qFromLittleEndian<quint32>(elf.constData() + at)
                                             : 0u;
    };
    const auto u16 = [&elf](quint32 at) {
        return at + 2 <= quint32(elf.size()) ? qFromLittleEndian<quint16>(elf.constData() + at)
                                             : quint16(0);
    };
    if (!elf.startsWith("\x7F"
                        "ELF\x01\x01"))
        return {};
    const quint32 sections = u32(0x20), size = u16(0x2E), count = u16(0x30);
    const auto section = [&](quint32 i, quint32 field) { return u32(sections + i * size + field); };
    for (quint32 s = 0; s < count; ++s) {
        if (section(s, 4) != 2) // the symbol table
            continue;
        const quint32 strings = section(section(s, 24), 16);
        for (quint32 at = section(s, 16); at < section(s, 16) + section(s, 20); at += 16) {
            if (elf.mid(strings + u32(at), name.size() + 1) != name + '\0')
                continue;
            const quint32 value = u32(at + 4), in = u16(at + 14);
            return {value & ~1u, // a Thumb function's address without its mode bit
                    elf.mid(section(in, 16) + value - section(in, 12), u32(at + 8))};
        }
    }
    return {};
}

} // namespace

class tst_microbitfirmware : public QObject {
    Q_OBJECT
private slots:
    void init();
    void imageTables_data();
    void imageTables();
    void universalHex();
    void timingTable_data();
    void timingTable();
    void refusedTransferKeepsProgram_data();
    void refusedTransferKeepsProgram();
    void liveSessionStopsStoredProgram();
    void desktopDrivesTheBoard_data();
    void desktopDrivesTheBoard();
    void transferToolFindsTheBoard();

private:
    std::unique_ptr<QemuBoard> startBoard();
};

void tst_microbitfirmware::init() {
#ifndef ZEKO_MICROBIT_ELF
    QSKIP("the micro:bit firmware is not built: run scripts/install-deps.sh");
#else
    if (QByteArray(QTest::currentTestFunction()) != "imageTables" &&
        QStandardPaths::findExecutable(QStringLiteral("qemu-system-arm")).isEmpty())
        QSKIP("qemu-system-arm is missing: run scripts/install-deps.sh");
#endif
}

std::unique_ptr<QemuBoard> tst_microbitfirmware::startBoard() {
#ifdef ZEKO_MICROBIT_ELF
    auto board =
        std::make_unique<QemuBoard>(QStringLiteral(ZEKO_MICROBIT_ELF), V1Outputs, V1Button);
    if (!board->start()) {
        qWarning("%s", qPrintable(board->error()));
        return nullptr;
    }
    if (!board->runUntil(50) || !board->timerOneMs)
        return nullptr;
    return board;
#else
    return nullptr;
#endif
}

void tst_microbitfirmware::imageTables_data() {
    QTest::addColumn<QString>("elf");
    QTest::addColumn<int>("interrupts");
    QTest::addColumn<quint32>("stackTop");
    QTest::addColumn<QList<int>>("outputs");
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<int>>("display");
#ifdef ZEKO_MICROBIT_ELF
    QTest::newRow("V1") << QStringLiteral(ZEKO_MICROBIT_ELF) << 32 << 0x20004000u << V1Outputs
                        << V1Button << QList<int>{13, 14, 15, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // P1.n is pin 32 + n.
    QTest::newRow("V2") << QStringLiteral(ZEKO_MICROBIT_V2_ELF) << 48 << 0x20020000u
                        << QList<int>{2, 3, 4, 12, 17, 1, 13, 34} << 14
                        << QList<int>{21, 22, 28, 11, 31, 37, 30};
#endif
}

// The vector table starts the stack at the top of the RAM and points the serial line's and
// the timer's interrupts at their handlers; the pin table puts the outputs on the edge pins
// chosen, none shared with the display or the button.
void tst_microbitfirmware::imageTables() {
    QFETCH(QString, elf);
    QFETCH(int, interrupts);
    QFETCH(quint32, stackTop);
    QFETCH(QList<int>, outputs);
    QFETCH(int, button);
    QFETCH(QList<int>, display);
    QFile file(elf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    const QByteArray vectors = FindSymbol(bytes, "vectors").bytes;
    QCOMPARE(vectors.size(), 4 * (16 + interrupts));
    const auto vector = [&vectors](int i) {
        return qFromLittleEndian<quint32>(vectors.constData() + 4 * i);
    };
    QCOMPARE(vector(0), stackTop);
    QCOMPARE(vector(1), FindSymbol(bytes, "reset_handler").address | 1u); // Thumb
    QCOMPARE(vector(16 + 2), FindSymbol(bytes, "uart0_handler").address | 1u);
    QCOMPARE(vector(16 + 8), FindSymbol(bytes, "timer0_handler").address | 1u);
    QVERIFY(vector(16 + 3) != vector(16 + 2));

    const QByteArray pins = FindSymbol(bytes, "zb_board_pins").bytes;
    QVERIFY(pins.size() >= 9);
    QList<int> read;
    for (int i = 0; i < 8; ++i)
        read.append(quint8(pins[i]));
    QCOMPARE(read, outputs);
    QCOMPARE(int(quint8(pins[8])), button);
    for (int pin : outputs)
        QVERIFY2(!display.contains(pin) && pin != button, qPrintable(QString::number(pin)));
}

namespace {
// The bytes an Intel hex file puts at each address, from records of the given data type; every
// record's checksum is checked. sections: where each Block Start record stands, by character.
QMap<quint32, quint8> HexBytes(const QByteArray& text, int dataType, QList<qsizetype>* sections,
                               QList<int>* boards) {
    QMap<quint32, quint8> bytes;
    quint32 high = 0;
    qsizetype at = 0;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype lineAt = at;
        at += line.size() + 1;
        if (line.isEmpty())
            continue;
        const QByteArray raw = QByteArray::fromHex(line.mid(1));
        quint8 sum = 0;
        for (char c : raw)
            sum = quint8(sum + quint8(c));
        if (!line.startsWith(':') || sum != 0 || raw.size() != quint8(raw[0]) + 5)
            return {};
        const int type = quint8(raw[3]);
        const QByteArray data = raw.mid(4, quint8(raw[0]));
        if (type == 0x04)
            high = quint32(qFromBigEndian<quint16>(data.constData())) << 16;
        else if (type == 0x0A && sections && boards) {
            sections->append(lineAt);
            boards->append(qFromBigEndian<quint16>(data.constData()));
        } else if (type == dataType) {
            const quint32 base = high + qFromBigEndian<quint16>(raw.constData() + 1);
            for (int i = 0; i < data.size(); ++i)
                bytes[base + quint32(i)] = quint8(data[i]);
        }
    }
    return bytes;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The universal hex holds each version's image whole, in a section of its own that starts on
// a 512-byte boundary of the file with its board id: V1 in plain data records, V2 in custom
// data records.
void tst_microbitfirmware::universalHex() {
#ifdef ZEKO_MICROBIT_HEX
    const QByteArray universal = ReadAll(QStringLiteral(ZEKO_MICROBIT_HEX));
    QVERIFY(universal.endsWith(":00000001FF\n"));
    QList<qsizetype> sections;
    QList<int> boards;
    QVERIFY(!HexBytes(universal, 0x00, &sections, &boards).isEmpty());
    QCOMPARE(boards, (QList<int>{0x9900, 0x9903}));
    for (qsizetype at : sections)
        QCOMPARE((at - sections.first()) % 512, 0);
    QCOMPARE(universal.left(sections.first()), QByteArray(":020000040000FA\n"));
    const QString v1 = QStringLiteral(ZEKO_MICROBIT_ELF).replace(QStringLiteral(".elf"), ".hex");
    const QString v2 = QStringLiteral(ZEKO_MICROBIT_V2_ELF).replace(QStringLiteral(".elf"), ".hex");
    const QByteArray first = universal.left(sections[1]), second = universal.mid(sections[1]);
    QCOMPARE(HexBytes(first, 0x00, nullptr, nullptr),
             HexBytes(ReadAll(v1), 0x00, nullptr, nullptr));
    QCOMPARE(HexBytes(second, 0x0D, nullptr, nullptr),
             HexBytes(ReadAll(v2), 0x00, nullptr, nullptr));
    QVERIFY(HexBytes(second, 0x00, nullptr, nullptr).isEmpty());
#endif
}

void tst_microbitfirmware::timingTable_data() {
    QTest::addColumn<int>("row");
    const QList<TimingProgram> table = TimingPrograms();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table[i].name) << i;
}

void tst_microbitfirmware::timingTable() {
    QFETCH(int, row);
    const TimingProgram program = TimingPrograms().at(row);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(WriteTimingFiles(program, folder.path()));
    const QString file = folder.filePath(QStringLiteral("program.zkw"));
    QVERIFY(WriteNewProgramText(file, ProgramText(program.lines)));
    const BoardProgram compiled = CompileProgramFile(file, folder.path());
    QVERIFY2(compiled.ok(), qPrintable(compiled.message));

    auto board = startBoard();
    QVERIFY(board);
    const BoardLink::Transfer t = board->transfer(compiled.image);
    QVERIFY2(t.done(), qPrintable(t.reason()));
    QVERIFY(board->reset());
    QVERIFY(board->runUntilRunStarts());
    // The button is pressed as near the table's times as QEMU's real-time pace allows; the
    // desktop gets it at the millisecond the firmware could first see it.
    QList<InputToggle> inputs;
    for (const InputToggle& wanted : Toggles(program)) {
        QVERIFY(board->runUntil(wanted.ms));
        const double at = board->setInput(wanted.on);
        QVERIFY(at >= 0);
        inputs.append({int(at) + 1, wanted.on});
    }
    QVERIFY(board->runUntil(program.runMs));
    QList<Change> changes = board->changes;
    while (!changes.isEmpty() && changes.last().ms >= program.runMs)
        changes.removeLast();
    const QList<Change> desktop =
        DesktopTimeline(program.lines, inputs, program.runMs, folder.path());
    const QString difference = Compare(changes, desktop, 5.0, 0.01);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_microbitfirmware::refusedTransferKeepsProgram_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("status");
    QTest::newRow("a byte changed on the way") << QStringLiteral("byte") << int(ZB_STATUS_CHECKSUM);
    QTest::newRow("the line broke off") << QStringLiteral("short") << int(ZB_STATUS_INCOMPLETE);
}

// A second transfer that arrives damaged is refused; the first program runs on after a reset.
void tst_microbitfirmware::refusedTransferKeepsProgram() {
    QFETCH(QString, damage);
    QFETCH(int, status);
    const QStringList first{Line::on(3), Line::listedTime(1), Line::off(3), Line::on(4),
                            Line::jump(1)};
    const QStringList second{Line::on(1), Line::on(2), Line::on(5), Line::on(6)};
    auto board = startBoard();
    QVERIFY(board);
    QVERIFY(board->transfer(CompileBoardProgram(first).image).done());

    const QByteArray image = CompileBoardProgram(second).image;
    const QList<QByteArray> chunks = BoardLink::Chunks(image);
    auto command = [&board](const QByteArray& bytes, int id) {
        board->send(bytes);
        const auto reply = board->waitFor([id](const BoardLink::Reply& r) {
            return r.type == BoardLink::Reply::Type::Command && r.command == id;
        });
        return reply ? reply->status : -1;
    };
    QCOMPARE(command(BoardLink::begin(int(image.size())), ZB_SYSEX_BEGIN), int(ZB_STATUS_OK));
    for (int i = 0; i < chunks.size(); ++i) {
        QByteArray chunk = chunks[i];
        if (damage == QStringLiteral("short") && i == chunks.size() - 1)
            break;
        if (damage == QStringLiteral("byte") && i == 1)
            chunk[2] = char(chunk[2] ^ 0x04);
        QCOMPARE(command(BoardLink::data(i * ZB_CHUNK, chunk), ZB_SYSEX_DATA), int(ZB_STATUS_OK));
    }
    QCOMPARE(command(BoardLink::commit(), ZB_SYSEX_COMMIT), status);

    QVERIFY(board->reset());
    QVERIFY(board->runUntilRunStarts());
    QVERIFY(board->runUntil(2005));
    const QString difference = Compare(board->changes, DesktopTimeline(first, {}, 2005), 5.0, 0.01);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A live session after a transfer: the stored program stops at the first live command, the
// pins follow the session's port writes, and button A is reported as pin 10 of port 1.
void tst_microbitfirmware::liveSessionStopsStoredProgram() {
    const QStringList lines{Line::on(1),
                            Line::on(2),
                            Line::time(QStringLiteral("0.5")),
                            Line::off(1),
                            Line::time(QStringLiteral("0.5")),
                            Line::jump(3)};
    auto board = startBoard();
    QVERIFY(board);
    QVERIFY(board->transfer(CompileBoardProgram(lines).image).done());
    QVERIFY(board->reset());
    QVERIFY(board->runUntilRunStarts());
    board->send(BoardLink::firmwareQuery());
    const auto firmware = board->waitFor(
        [](const BoardLink::Reply& r) { return r.type == BoardLink::Reply::Type::Firmware; });
    QVERIFY(firmware);
    QCOMPARE(firmware->name, QStringLiteral(ZB_FIRMWARE_NAME));

    const int sessionMs = 1005;
    QVERIFY(board->runUntil(sessionMs));
    QList<Change> expected = DesktopTimeline(lines, {}, sessionMs);
    QVERIFY(expected.size() >= 3);

    QByteArray hello;
    for (int pin = 2; pin <= 9; ++pin)
        hello += Firmata::setPinModeMessage(pin, Firmata::PinMode::Output);
    hello += Firmata::setPinModeMessage(10, Firmata::PinMode::Pullup) +
             Firmata::reportDigitalMessage(1, true);
    const double sessionStart = board->ms();
    board->send(hello);
    const auto first = board->waitFor([](const BoardLink::Reply& r) {
        return r.type == BoardLink::Reply::Type::Digital && r.port == 1;
    });
    QVERIFY(first);
    QCOMPARE(first->pins & 0x04, 0x04); // released
    expected.append({sessionStart, 0});

    const double writeAt = board->ms() + 300;
    QVERIFY(board->runUntil(writeAt));
    board->send(Firmata::digitalPortMessage(0, 0b00010100) + Firmata::digitalPortMessage(1, 0b10));
    expected.append({writeAt, 0b00000101});
    expected.append({writeAt, 0b10000101});

    QVERIFY(board->runUntil(writeAt + 2000));
    QVERIFY(board->setInput(true) >= 0);
    const auto pressed = board->waitFor([](const BoardLink::Reply& r) {
        return r.type == BoardLink::Reply::Type::Digital && r.port == 1;
    });
    QVERIFY(pressed);
    QCOMPARE(pressed->pins & 0x04, 0);
    QVERIFY(board->runUntil(board->ms() + 500));
    const QString difference = Compare(board->changes, expected, 5.0, 0.01);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

namespace {
class NoMessages : public Messages {
public:
    void show(Icon, const QString&, const QString& text) override { shown.append(text); }
    Answer ask(Icon, const QString&, const QString&, Buttons, Answer answer) override {
        return answer;
    }
    void beep() override {}
    QStringList shown;
};
} // namespace

void tst_microbitfirmware::desktopDrivesTheBoard_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("listed"); // the board's port is among the micro:bits plugged in
    QTest::newRow("microbit:port") << QStringLiteral("microbit:%1") << false;
    QTest::newRow("microbit") << QStringLiteral("microbit") << true;
    QTest::newRow("auto") << QStringLiteral("auto") << true;
}

// The desktop's live board on the micro:bit: the output word reaches the pins, button A reads
// as the input, and the window names the board.
void tst_microbitfirmware::desktopDrivesTheBoard() {
    QFETCH(QString, choice);
    QFETCH(bool, listed);
    auto board = startBoard();
    QVERIFY(board);
    const QString port = board->portName();
    BoardOptions options;
    options.deviceFolder = QStringLiteral("/nonexistent");
    options.microbitPorts = [port, listed] { return listed ? QStringList{port} : QStringList(); };
    NoMessages messages;
    BoardSlot slot(choice.contains(QLatin1Char('%')) ? choice.arg(port) : choice, messages,
                   options);
    QVERIFY2(slot.hardware(), qPrintable(messages.shown.join(QLatin1Char('\n'))));
    QCOMPARE(BoardDescription(slot), QStringLiteral("micro:bit ") + port);
    QCOMPARE(slot.InputWord(889) & 4, 0);

    slot.OutputWord(888, 0b10100101);
    QVERIFY(board->runUntil(board->ms() + 100));
    QVERIFY(!board->changes.isEmpty());
    QCOMPARE(board->changes.last().word, 0b10100101);
    QVERIFY(board->setInput(true) >= 0);
    QVERIFY(QTest::qWaitFor([&slot] { return (slot.InputWord(889) & 4) != 0; }, 5000));
}

// zekotrans finds the board on the port and transfers as to the Uno; the program runs after a
// reset.
void tst_microbitfirmware::transferToolFindsTheBoard() {
    auto board = startBoard();
    QVERIFY(board);
    const BoardProgram program = CompileBoardProgram({Line::on(2), Line::on(7)});
    TransferJob job(program.image, TransferJob::CandidatePorts(board->portName()));
    QSignalSpy finished(&job, &TransferJob::finished);
    job.start();
    QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(1).toString()));
    QVERIFY(board->reset());
    QVERIFY(board->runUntilRunStarts());
    QVERIFY(board->runUntil(300));
    QCOMPARE(board->changes.size(), 2);
    QCOMPARE(board->changes.last().word, 0b01000010);
}

QTEST_GUILESS_MAIN(tst_microbitfirmware)
#include "tst_microbitfirmware.moc"
