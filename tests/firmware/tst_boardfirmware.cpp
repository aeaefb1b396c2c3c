// The board's firmware, run under simavr, against the desktop interpreter: the same program,
// transferred over the simulated serial line, must switch pins 2 to 9 in the same order and at
// the same times as the interpreter writes its output word in virtual time.
#include "../interpreter/interp_helper.h"
#include "firmware/board_format.h"
#include "model/BoardProgram.h"
#include "platform/core/BoardLink.h"
#include "simboard_helper.h"
#include <QtTest>

namespace {

struct InputToggle {
    int ms;
    bool on;
};

QString Show(const QList<Change>& changes) {
    QStringList parts;
    for (const Change& c : changes)
        parts.append(QStringLiteral("%1:%2").arg(c.ms, 0, 'f', 1).arg(c.word));
    return parts.join(QLatin1Char(' '));
}

// The desktop interpreter's output word, change by change, in virtual milliseconds from the
// start of the run, up to the horizon (a run still going is stopped after it).
QList<Change> DesktopTimeline(const QStringList& lines, const QList<InputToggle>& inputs,
                              int horizonMs) {
    Rig rig;
    rig.load(lines);
    for (const InputToggle& t : inputs)
        rig.pump.at(t.ms, [&rig, t] { rig.board.board.setInput(t.on); });
    rig.pump.at(horizonMs + 1000, [&rig] { rig.requestStop(); });
    const quint32 start = rig.clock.now();
    rig.run();
    QList<Change> out;
    int word = 0;
    for (const RecordingBoard::Call& w : rig.board.writes) {
        const double ms = Clock::diff(w.ms, start);
        if (w.value != word && ms < horizonMs)
            out.append({ms, w.value});
        word = w.value;
    }
    return out;
}

// Same words in the same order, each change within 1 % or 5 ms of the desktop's time.
QString Compare(const QList<Change>& board, const QList<Change>& desktop) {
    const QString both =
        QStringLiteral("\nboard:   %1\ndesktop: %2").arg(Show(board), Show(desktop));
    if (board.size() != desktop.size())
        return QStringLiteral("different number of changes") + both;
    for (int i = 0; i < board.size(); ++i) {
        if (board[i].word != desktop[i].word)
            return QStringLiteral("word %1 differs").arg(i) + both;
        const double tolerance = qMax(5.0, desktop[i].ms * 0.01);
        if (qAbs(board[i].ms - desktop[i].ms) > tolerance)
            return QStringLiteral("change %1 off by %2 ms")
                       .arg(i)
                       .arg(board[i].ms - desktop[i].ms) +
                   both;
    }
    return QString();
}

#ifdef ZEKO_FIRMWARE_ELF

// Runs the board from a reset up to the horizon, switching the input at the given times.
void RunBoard(SimBoard& board, const QList<InputToggle>& inputs, int horizonMs) {
    board.reset();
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
    void sameTimelineAsDesktop_data();
    void sameTimelineAsDesktop();
    void refusedTransferKeepsProgram_data();
    void refusedTransferKeepsProgram();
    void liveSessionStopsStoredProgram();
};

void TestBoardFirmware::init() {
#ifndef ZEKO_FIRMWARE_ELF
    QSKIP("the firmware or simavr is missing: run scripts/install-deps.sh");
#endif
}

void TestBoardFirmware::sameTimelineAsDesktop_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<InputToggle>>("inputs");
    QTest::addColumn<int>("horizon");

    QTest::newRow("blink, endless")
        << QStringList{L::on(1), L::time(QStringLiteral("0.5")), L::off(1),
                       L::time(QStringLiteral("0.5")), L::jump(1)}
        << QList<InputToggle>{} << 5005;
    QTest::newRow("count loop to the end")
        << QStringList{L::on(1),       L::on(2), L::off(1),       L::off(2),
                       L::count(3, 1), L::on(8), L::listedTime(1)}
        << QList<InputToggle>{} << 4005;
    // The run waits on line 2 until the button is pressed; then the end line's mark.
    QTest::newRow("input wait released")
        << QStringList{L::on(1), L::inputOff(2), L::off(1), L::on(2), QString(), L::on(3)}
        << QList<InputToggle>{{1235, true}} << 3005;
    // Twenty lines, so no blank row ends the view; nested counts, a free time, an input test
    // that goes both ways and a run past the last line.
    QTest::newRow("twenty lines") << QStringList{L::on(1),
                                                 L::on(2),
                                                 L::time(QStringLiteral("0.5")),
                                                 L::off(1),
                                                 L::count(2, 2),
                                                 L::on(3),
                                                 L::time(QStringLiteral("1.5")),
                                                 L::on(4),
                                                 L::on(5),
                                                 L::off(3),
                                                 L::count(3, 9),
                                                 L::inputOn(14),
                                                 L::on(6),
                                                 L::on(7),
                                                 L::on(8),
                                                 L::listedTime(1),
                                                 L::off(8),
                                                 L::count(1, 12),
                                                 L::off(2),
                                                 L::off(7)}
                                  << QList<InputToggle>{{6005, true}} << 12005;
}

void TestBoardFirmware::sameTimelineAsDesktop() {
#ifdef ZEKO_FIRMWARE_ELF
    QFETCH(QStringList, lines);
    QFETCH(QList<InputToggle>, inputs);
    QFETCH(int, horizon);
    const BoardProgram program = CompileBoardProgram(lines);
    QVERIFY2(program.ok(), qPrintable(program.message));

    SimBoard board;
    QVERIFY(board.runUntil(50));
    const BoardLink::Transfer t = board.transfer(program.image);
    QVERIFY2(t.done(), qPrintable(t.reason()));

    RunBoard(board, inputs, horizon);
    const QList<Change> desktop = DesktopTimeline(lines, inputs, horizon);
    QVERIFY(desktop.size() >= 2);
    const QString difference = Compare(board.changes, desktop);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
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
    const QString difference = Compare(board.changes, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
#endif
}

QTEST_GUILESS_MAIN(TestBoardFirmware)
#include "tst_boardfirmware.moc"
