// The board's firmware, run under simavr, against the desktop interpreter: the same program,
// transferred over the simulated serial line, must switch pins 2 to 9 in the same order and at
// the same times as the interpreter writes its output word in virtual time.
#include "../interpreter/interp_helper.h"
#include "firmware/board_format.h"
#include "model/BoardProgram.h"
#include "platform/core/BoardLink.h"
#include <QtTest>
#include <optional>

#ifdef ZEKO_FIRMWARE_ELF
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_irq.h>
#endif

namespace {

struct Change {
    double ms;
    int word;
};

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

// An ATmega328P at 16 MHz running the built firmware, with its serial line and pins 2 to 10
// in reach. Simulated time runs only inside run(), as fast as the host allows.
class SimBoard {
public:
    SimBoard() {
        avr_ = avr_make_mcu_by_name("atmega328p");
        QVERIFY(avr_);
        avr_init(avr_);
        elf_firmware_t firmware{};
        QVERIFY(elf_read_firmware(ZEKO_FIRMWARE_ELF, &firmware) == 0);
        firmware.frequency = 16000000;
        avr_load_firmware(avr_, &firmware);
        avr_->frequency = 16000000;
        avr_->sleep = [](avr_t*, avr_cycle_count_t) {}; // no waiting in real time

        uint32_t flags = 0;
        avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
        flags &= ~uint32_t(AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO);
        avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
        avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                                &SimBoard::onByte, this);
        avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
                                &SimBoard::onXon, this);
        avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
                                &SimBoard::onXoff, this);
        uartIn_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);

        for (int bit = 0; bit < 8; ++bit) {
            const int pin = ZB_FIRST_OUTPUT_PIN + bit;
            avr_irq_t* irq = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(pin < 8 ? 'D' : 'B'),
                                           IOPORT_IRQ_PIN0 + (pin & 7));
            pins_[bit] = {this, bit};
            avr_irq_register_notify(irq, &SimBoard::onPin, &pins_[bit]);
        }
        input_ = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN2);
        setInput(false);
        origin_ = avr_->cycle;
    }
    ~SimBoard() {
        if (avr_)
            avr_terminate(avr_);
    }

    // The reset button: the program in EEPROM starts again; times count from here.
    void reset() {
        avr_reset(avr_);
        // The reset clears the pin register, but the button is still wired as it was.
        avr_raise_irq(input_, inputHigh_ ? 0 : 1);
        avr_raise_irq(input_, inputHigh_ ? 1 : 0);
        origin_ = avr_->cycle;
        changes.clear();
        word_ = 0;
        output_.clear();
    }

    double ms() const { return double(avr_->cycle - origin_) / 16000.0; }

    bool runUntil(double ms) {
        const avr_cycle_count_t end = origin_ + avr_cycle_count_t(ms * 16000.0);
        while (avr_->cycle < end) {
            const int state = avr_run(avr_);
            if (state == cpu_Done || state == cpu_Crashed)
                return false;
        }
        return true;
    }

    // The button on pin 10: on pulls the pin to ground.
    void setInput(bool on) {
        inputHigh_ = !on;
        // simavr drives an input pin with its pull-up high at every write of the port, unless
        // the pin is wired to something outside.
        avr_ioport_external_t wiring{};
        wiring.name = 'B';
        wiring.mask = 1 << 2;
        wiring.value = inputHigh_ ? 1 << 2 : 0;
        avr_ioctl(avr_, AVR_IOCTL_IOPORT_SET_EXTERNAL('B'), &wiring);
        avr_raise_irq(input_, inputHigh_ ? 1 : 0);
    }

    void send(const QByteArray& bytes) {
        for (char c : bytes)
            pending_.append(quint8(c));
        feed();
    }

    // Runs until the board has sent a reply that fits, or the simulated timeout passes.
    std::optional<BoardLink::Reply>
    waitFor(const std::function<bool(const BoardLink::Reply&)>& fits, double timeoutMs = 3000) {
        const double until = ms() + timeoutMs;
        while (ms() < until) {
            for (const BoardLink::Reply& r : parser_.feed(takeOutput()))
                if (fits(r))
                    return r;
            if (!runUntil(ms() + 1))
                return std::nullopt;
        }
        return std::nullopt;
    }

    QByteArray takeOutput() {
        QByteArray out = output_;
        output_.clear();
        return out;
    }

    // A whole transfer as the transfer tool makes it, read-back included.
    BoardLink::Transfer transfer(const QByteArray& image) {
        BoardLink::Transfer t(image);
        QByteArray next = t.first();
        while (!next.isEmpty()) {
            send(next);
            const auto reply = waitFor([](const BoardLink::Reply& r) {
                return r.type == BoardLink::Reply::Type::Command;
            });
            if (!reply)
                break;
            next = t.onReply(*reply);
        }
        return t;
    }

    QList<Change> changes; // the output word on pins 2 to 9, since the last reset

private:
    struct PinSlot {
        SimBoard* board;
        int bit;
    };

    static void onByte(avr_irq_t*, uint32_t value, void* param) {
        static_cast<SimBoard*>(param)->output_.append(char(value & 0xFF));
    }
    static void onXon(avr_irq_t*, uint32_t, void* param) {
        auto* self = static_cast<SimBoard*>(param);
        self->xoff_ = false;
        self->feed();
    }
    static void onXoff(avr_irq_t*, uint32_t, void* param) {
        static_cast<SimBoard*>(param)->xoff_ = true;
    }
    static void onPin(avr_irq_t*, uint32_t value, void* param) {
        auto* slot = static_cast<PinSlot*>(param);
        slot->board->pinChanged(slot->bit, value != 0);
    }

    // Both ports of one output write change a few cycles apart: such changes count as one.
    void pinChanged(int bit, bool high) {
        const int word = high ? (word_ | (1 << bit)) : (word_ & ~(1 << bit));
        if (word == word_)
            return;
        word_ = word;
        const double now = ms();
        if (!changes.isEmpty() && now - changes.last().ms < 0.01) {
            changes.last().word = word;
            const int before = changes.size() >= 2 ? changes[changes.size() - 2].word : 0;
            if (before == word)
                changes.removeLast();
            return;
        }
        changes.append({now, word});
    }

    void feed() {
        while (!xoff_ && !pending_.isEmpty())
            avr_raise_irq(uartIn_, pending_.takeFirst());
    }

    avr_t* avr_ = nullptr;
    avr_irq_t* uartIn_ = nullptr;
    avr_irq_t* input_ = nullptr;
    PinSlot pins_[8];
    avr_cycle_count_t origin_ = 0;
    int word_ = 0;
    bool inputHigh_ = true;
    bool xoff_ = false;
    QList<quint8> pending_;
    QByteArray output_;
    BoardLink::Parser parser_;
};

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
        hello += BoardLink::setPinMode(pin, 0x01);
    hello += BoardLink::setPinMode(10, 0x0B) + BoardLink::reportDigital(1, true);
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
    board.send(BoardLink::digitalPort(0, 0b00010100) + BoardLink::digitalPort(1, 0b10));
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
