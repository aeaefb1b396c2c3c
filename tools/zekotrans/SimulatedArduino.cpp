#include "tools/zekotrans/SimulatedArduino.h"

#include "firmware/board_format.h"
#include <QFile>
#include <QSocketNotifier>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <cerrno>
#include <fcntl.h>
#include <sim_avr.h>
#include <sim_hex.h>
#include <sim_irq.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr quint64 CyclesPerMs = 16000; // 16 MHz, as on the Uno
// At most this much of the board's time in one step of the timer: a slow computer lets the
// board fall behind instead of freezing the window.
constexpr quint64 LongestStepMs = 50;
} // namespace

SimulatedArduino::SimulatedArduino(QObject* parent) : QObject(parent) {
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(2);
    connect(&ticker_, &QTimer::timeout, this, &SimulatedArduino::runToNow);
}

SimulatedArduino::~SimulatedArduino() {
    ticker_.stop();
    delete notifier_;
    if (avr_)
        avr_terminate(avr_);
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

void SimulatedArduino::fail(const QString& why) {
    error_ = why;
    ticker_.stop();
}

bool SimulatedArduino::start(const QString& hexFile) {
    avr_ = avr_make_mcu_by_name("atmega328p");
    if (!avr_ || avr_init(avr_) != 0) {
        fail(QStringLiteral("ATmega328P のシミュレーションを始められません。"));
        return false;
    }
    ihex_chunk_p chunks = nullptr;
    const int count = read_ihex_chunks(QFile::encodeName(hexFile).constData(), &chunks);
    if (count <= 0) {
        fail(QStringLiteral("ファームウェア %1 を読めません。").arg(hexFile));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Only the program memory: the EEPROM starts empty, as on a new board.
        if (chunks[i].baseaddr < 0x800000)
            avr_loadcode(avr_, chunks[i].data, chunks[i].size, chunks[i].baseaddr);
    }
    free_ihex_chunks(chunks);
    avr_->frequency = 16000000;
    avr_->sleep = [](avr_t*, avr_cycle_count_t) {}; // the timer keeps the pace instead

    uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~uint32_t(AVR_UART_FLAG_POLL_SLEEP | AVR_UART_FLAG_STDIO);
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            &SimulatedArduino::onByte, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
                            &SimulatedArduino::onXon, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
                            &SimulatedArduino::onXoff, this);
    uartIn_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    for (int bit = 0; bit < 8; ++bit) {
        const int pin = ZB_FIRST_OUTPUT_PIN + bit;
        pins_[bit] = {this, bit};
        avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(pin < 8 ? 'D' : 'B'),
                                              IOPORT_IRQ_PIN0 + (pin & 7)),
                                &SimulatedArduino::onPin, &pins_[bit]);
    }
    inputPin_ =
        avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN0 + (ZB_INPUT_PIN & 7));
    wireInput();

    if (!openLine())
        return false;
    real_.start();
    cycleAtStart_ = avr_->cycle;
    ticker_.start();
    return true;
}

bool SimulatedArduino::openLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || !ptsname(master_)) {
        fail(QStringLiteral("模擬ボードのシリアル線を作れません。"));
        return false;
    }
    portName_ = QString::fromLocal8Bit(ptsname(master_));
    // Raw, with no echo: nothing the board sends may come back to it before a transfer has
    // opened the line and set it up itself.
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) {
        fail(QStringLiteral("模擬ボードのシリアル線を作れません。"));
        return false;
    }
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &SimulatedArduino::readLine);
    return true;
}

void SimulatedArduino::readLine() {
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            toBoard_.append(quint8(buf[i]));
    }
    feed();
}

quint64 SimulatedArduino::boardMs() const {
    return avr_ ? quint64(avr_->cycle) / CyclesPerMs : 0;
}

void SimulatedArduino::feed() {
    while (!xoff_ && !toBoard_.isEmpty())
        avr_raise_irq(uartIn_, toBoard_.takeFirst());
}

void SimulatedArduino::runToNow() {
    const quint64 due = cycleAtStart_ + quint64(real_.nsecsElapsed()) * CyclesPerMs / 1000000;
    const quint64 end = qMin(due, avr_->cycle + LongestStepMs * CyclesPerMs);
    while (avr_->cycle < end) {
        const int state = avr_run(avr_);
        if (state == cpu_Done || state == cpu_Crashed) {
            fail(QStringLiteral("模擬ボードのファームウェアが止まりました。"));
            return;
        }
    }
    // Behind by more than a step: the board's time goes on from here.
    if (due > end)
        cycleAtStart_ += due - end;
    if (!fromBoard_.isEmpty()) {
        const ssize_t n = ::write(master_, fromBoard_.constData(), size_t(fromBoard_.size()));
        if (n > 0)
            fromBoard_.remove(0, qsizetype(n));
    }
}

void SimulatedArduino::setInput(bool on) {
    inputOn_ = on;
    if (avr_)
        wireInput();
}

void SimulatedArduino::wireInput() {
    // The button pulls the pin to ground; released, the pull-up holds it high. simavr drives an
    // input pin with its pull-up at every write of the port unless the pin is wired outside.
    const bool high = !inputOn_;
    avr_ioport_external_t wiring{};
    wiring.name = 'B';
    wiring.mask = 1 << (ZB_INPUT_PIN & 7);
    wiring.value = high ? wiring.mask : 0;
    avr_ioctl(avr_, AVR_IOCTL_IOPORT_SET_EXTERNAL('B'), &wiring);
    avr_raise_irq(inputPin_, high ? 1 : 0);
}

void SimulatedArduino::reset() {
    if (!avr_ || !error_.isEmpty())
        return;
    avr_reset(avr_);
    // The reset clears the pin register, but the button is still wired as it was.
    avr_raise_irq(inputPin_, inputOn_ ? 1 : 0);
    wireInput();
    toBoard_.clear();
    xoff_ = false;
    real_.restart();
    cycleAtStart_ = avr_->cycle;
}

void SimulatedArduino::onByte(avr_irq_t*, uint32_t value, void* param) {
    static_cast<SimulatedArduino*>(param)->fromBoard_.append(char(value & 0xFF));
}

void SimulatedArduino::onXon(avr_irq_t*, uint32_t, void* param) {
    auto* self = static_cast<SimulatedArduino*>(param);
    self->xoff_ = false;
    self->feed();
}

void SimulatedArduino::onXoff(avr_irq_t*, uint32_t, void* param) {
    static_cast<SimulatedArduino*>(param)->xoff_ = true;
}

void SimulatedArduino::onPin(avr_irq_t*, uint32_t value, void* param) {
    auto* slot = static_cast<PinSlot*>(param);
    SimulatedArduino* self = slot->self;
    const quint8 word = value ? quint8(self->outputs_ | (1 << slot->bit))
                              : quint8(self->outputs_ & ~(1 << slot->bit));
    if (word == self->outputs_)
        return;
    self->outputs_ = word;
    emit self->outputsChanged(word);
}
