#pragma once
#include "platform/core/FirmataProtocol.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>

// A Firmata board played by the test on a pseudo-terminal: the program under test opens
// device() as its serial port. Like StandardFirmata, the peer answers the version query, keeps
// the pin modes, and once reporting is on for a port sends that port's input pins at once and
// whenever one changes. Input pins read high until set (a pull-up with nothing pressed).
class FirmataPeer {
public:
    explicit FirmataPeer(bool answers = true);
    ~FirmataPeer();
    FirmataPeer(const FirmataPeer&) = delete;
    FirmataPeer& operator=(const FirmataPeer&) = delete;

    QString device() const { return device_; }
    // Everything the program has sent so far.
    QByteArray received() const;
    // Waits in real time until at least n bytes have come; false after ms.
    bool waitForBytes(qsizetype n, int ms = 3000) const;
    // A pin's level as the board reads it; reported when its port is reported.
    void setPin(int pin, bool high);
    // The board starts anew (its reset button): it forgets pin modes and reports and
    // announces its version.
    void restart();
    // The cable pulled: the terminal's far end closes, and the peer stops answering.
    void hangUp();

    std::atomic<bool> answers;

private:
    void loop();
    void sendLocked(const QByteArray& bytes);
    void reportLocked(int port);

    int master_ = -1;
    QString device_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QByteArray received_;
    Firmata::Parser parser_{Firmata::Sender::Host};
    std::array<quint8, Firmata::MaxPorts> levels_;
    std::array<quint8, Firmata::MaxPorts> inputs_{}; // pins in an input mode
    std::array<bool, Firmata::MaxPorts> reporting_{};
    std::thread thread_;
};

// The bytes of a list of values, for comparing streams.
QByteArray Bytes(std::initializer_list<int> values);
