/*
 * Plays a Firmata board on the master side of a pseudo-terminal whose slave path the program opens
 * as its serial port. A thread started by the constructor polls the master, logs every byte it
 * reads, and feeds the bytes to a host-side parser. The parsed messages update the pin modes and
 * report flags, or trigger replies. Test-thread calls such as setPin, restart and received share
 * that state with the thread under one mutex, and the *Locked helpers expect the caller to hold
 * it. hangUp joins the thread before it closes the master, and the destructor calls it.
 */
#include "firmata_helper.h"
#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

using namespace Firmata;

FirmataPeer::FirmataPeer(bool answers_) : answers(answers_) {
    // Every level starts high, so an input pin reads high until setPin lowers it, as with a
    // pull-up and nothing pressed.
    levels_.fill(0xFF);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // device_ is set only when the pseudo-terminal was opened, granted and unlocked; otherwise it
    // stays empty.
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
        device_ = QString::fromLocal8Bit(::ptsname(master_));
    // The thread starts last, after master_ is set, so its first look at master_ sees the opened
    // descriptor.
    thread_ = std::thread([this] { loop(); });
}

FirmataPeer::~FirmataPeer() {
    hangUp();
}

void FirmataPeer::hangUp() {
    // The reading thread ends first: a terminal still being polled would close only when the
    // poll returns, and the program must meet the hang-up at its next call.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

QByteArray FirmataPeer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool FirmataPeer::waitForBytes(qsizetype n, int ms) const {
    QElapsedTimer timer;
    timer.start();
    while (received().size() < n) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

void FirmataPeer::setPin(int pin, bool high) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With eight pins per port, pin 10 gives port 1 and mask 0x04.
    const int port = pin / PinsPerPort;
    const quint8 mask = quint8(1u << (pin % PinsPerPort));
    const quint8 before = levels_[size_t(port)];
    levels_[size_t(port)] = high ? quint8(before | mask) : quint8(before & ~mask);
    // A report goes out only when the port is reporting, the pin is in an input mode and its level
    // actually changed; setting a pin to the level it already has sends nothing.
    if (reporting_[size_t(port)] && (inputs_[size_t(port)] & mask) &&
        before != levels_[size_t(port)])
        reportLocked(port);
}

void FirmataPeer::restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Modes and reports are forgotten but levels are kept, so a later report shows the pins as
    // last set.
    inputs_.fill(0);
    reporting_.fill(false);
    sendLocked(versionReport(2, 5));
}

void FirmataPeer::sendLocked(const QByteArray& bytes) {
    if (master_ >= 0) {
        // The result of the write is ignored; once the master is closed, nothing is sent.
        [[maybe_unused]] const ssize_t written = ::write(master_, bytes.constData(), bytes.size());
    }
}

void FirmataPeer::reportLocked(int port) {
    // Only the bits of pins in an input mode are reported; output pins read as 0 in the message.
    sendLocked(digitalPortMessage(port, levels_[size_t(port)] & inputs_[size_t(port)]));
}

void FirmataPeer::loop() {
    while (!stop_) {
        int fd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // master_ is copied under the lock but polled without it, so setPin and restart are
            // not held up by the 10 ms poll.
            fd = master_;
        }
        pollfd p{fd, POLLIN, 0};
        // With no program at the other end the terminal reports a hang-up at once; wait a
        // little then rather than spin.
        if (fd < 0 || ::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
            QThread::msleep(2);
            continue;
        }
        char buffer[256];
        std::lock_guard<std::mutex> lock(mutex_);
        if (master_ < 0)
            continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        const QByteArray bytes(buffer, qsizetype(n));
        // Every byte is logged before parsing, so received() also shows messages the switch below
        // ignores.
        received_ += bytes;
        for (const Message& m : parser_.feed(bytes)) {
            switch (m.type) {
            case Message::Type::VersionQuery:
                if (answers)
                    sendLocked(versionReport(2, 5));
                break;
            case Message::Type::SetPinMode: {
                const size_t port = size_t(m.channel / PinsPerPort);
                const quint8 mask = quint8(1u << (m.channel % PinsPerPort));
                // A mode of Input or Pullup marks the pin as an input; any other mode clears its
                // bit.
                const bool input =
                    m.value == int(PinMode::Input) || m.value == int(PinMode::Pullup);
                inputs_[port] =
                    input ? quint8(inputs_[port] | mask) : quint8(inputs_[port] & ~mask);
                break;
            }
            case Message::Type::ReportDigital:
                // The channel indexes the port arrays directly as a port number. Turning reporting
                // on sends the port's inputs at once; turning it off sends nothing.
                reporting_[size_t(m.channel)] = m.value != 0;
                if (m.value)
                    reportLocked(m.channel);
                break;
            default:
                break;
            }
        }
    }
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    // Each value is cut to its low byte, so 0x1FF becomes 0xFF.
    for (int v : values)
        out.append(char(quint8(v)));
    return out;
}
