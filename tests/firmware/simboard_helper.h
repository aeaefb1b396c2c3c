#pragma once
// The built firmware on a simulated ATmega328P (simavr), for the firmware's tests.
#include "firmware/board_format.h"
#include "platform/core/BoardLink.h"
#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

// One change of the output word on pins 2 to 9, in milliseconds.
struct Change {
    double ms;
    int word;
};

#ifdef ZEKO_FIRMWARE_ELF
#include <QtTest>
#include <avr_eeprom.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_irq.h>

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
        // Every write of port D, also one that leaves it as it was.
        avr_irq_t* portD = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_REG_PORT);
        portD->flags &= ~uint32_t(IRQ_FLAG_FILTERED);
        avr_irq_register_notify(portD, &SimBoard::onPortD, this);
        directionD_ = avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_DIRECTION_ALL);
        avr_irq_register_notify(directionD_, &SimBoard::onDirectionD, this);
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
        // The reset cleared the direction register without telling: the run's start must be
        // seen again.
        avr_raise_irq(directionD_, 0);
        // The reset clears the pin register, but the button is still wired as it was.
        avr_raise_irq(input_, inputHigh_ ? 0 : 1);
        avr_raise_irq(input_, inputHigh_ ? 1 : 0);
        origin_ = avr_->cycle;
        runStartedAt_ = 0;
        changes.clear();
        word_ = 0;
        newWrite_ = false;
        output_.clear();
    }

    double ms() const { return double(avr_->cycle - origin_) / 16000.0; }

    // After a reset: runs until the stored program starts, which sets the output pins as
    // outputs once the firmware has checked it; times count from there.
    bool runUntilRunStarts(double timeoutMs = 100) {
        const double until = ms() + timeoutMs;
        while (!runStartedAt_ && ms() < until)
            if (!stepOnce())
                return false;
        if (!runStartedAt_)
            return false;
        origin_ = runStartedAt_;
        return true;
    }

    bool runUntil(double ms) {
        const avr_cycle_count_t end = origin_ + avr_cycle_count_t(ms * 16000.0);
        while (avr_->cycle < end) {
            const int state = avr_run(avr_);
            if (state == cpu_Done || state == cpu_Crashed)
                return false;
        }
        return true;
    }

    // One instruction (or one sleeping stretch up to the next event).
    bool stepOnce() {
        const int state = avr_run(avr_);
        return state != cpu_Done && state != cpu_Crashed;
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

    // The EEPROM's bytes, as the firmware wrote them, and a state put in place of them.
    static constexpr int EepromSize = 1024; // the ATmega328P's
    QByteArray eeprom() const { return QByteArray(eepromMemory(), EepromSize); }
    void setEeprom(const QByteArray& bytes) {
        QCOMPARE(bytes.size(), EepromSize);
        memcpy(eepromMemory(), bytes.constData(), EepromSize);
    }

    QList<Change> changes; // the output word on pins 2 to 9, since the last reset

private:
    struct PinSlot {
        SimBoard* board;
        int bit;
    };

    // The simulated EEPROM itself: asked for no bytes, simavr hands out its memory.
    char* eepromMemory() const {
        avr_eeprom_desc_t desc{};
        avr_ioctl(avr_, AVR_IOCTL_EEPROM_GET, &desc);
        return reinterpret_cast<char*>(desc.ee);
    }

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
    // A write of port D (outputs 1 to 6) starts a new change, even at once: a my-command's
    // end switches every output off and the caller's back within microseconds.
    void pinChanged(int bit, bool high) {
        const int word = high ? (word_ | (1 << bit)) : (word_ & ~(1 << bit));
        if (word == word_)
            return;
        word_ = word;
        const double now = ms();
        if (!changes.isEmpty() && now - changes.last().ms < 0.01 && !newWrite_) {
            changes.last().word = word;
            const int before = changes.size() >= 2 ? changes[changes.size() - 2].word : 0;
            if (before == word)
                changes.removeLast();
            return;
        }
        newWrite_ = false;
        changes.append({now, word});
    }
    static void onPortD(avr_irq_t*, uint32_t, void* param) {
        static_cast<SimBoard*>(param)->newWrite_ = true;
    }
    static void onDirectionD(avr_irq_t*, uint32_t value, void* param) {
        auto* self = static_cast<SimBoard*>(param);
        if ((value & 0xFC) == 0xFC && !self->runStartedAt_)
            self->runStartedAt_ = self->avr_->cycle;
    }

    void feed() {
        while (!xoff_ && !pending_.isEmpty())
            avr_raise_irq(uartIn_, pending_.takeFirst());
    }

    avr_t* avr_ = nullptr;
    avr_irq_t* uartIn_ = nullptr;
    avr_irq_t* input_ = nullptr;
    avr_irq_t* directionD_ = nullptr;
    PinSlot pins_[8];
    avr_cycle_count_t origin_ = 0;
    int word_ = 0;
    bool newWrite_ = false; // port D was written since the last change
    avr_cycle_count_t runStartedAt_ = 0;
    bool inputHigh_ = true;
    bool xoff_ = false;
    QList<quint8> pending_;
    QByteArray output_;
    BoardLink::Parser parser_;
};

#endif
