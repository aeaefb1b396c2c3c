#pragma once
// The built micro:bit V1 firmware on QEMU's microbit machine, for the firmware's tests and the
// benchmark. Its serial line is a pseudo-terminal, button A is driven through QEMU's test
// protocol and the pins are read from QEMU's trace of the GPIO outputs. Times are counted in
// the millisecond compare events of TIMER0 that QEMU raises in its virtual time; the harness
// checks that the firmware set the timer to one event a millisecond, so a count of them is a
// count of milliseconds. The run's clock starts where the firmware clears the timer.
#include "platform/core/BoardLink.h"
#include "simboard_helper.h"
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <optional>

class QemuBoard {
public:
    // elf: the V1 image; outputs: its eight output pins (P0.n) and the button's pin.
    QemuBoard(const QString& elf, const QList<int>& outputs, int button);
    ~QemuBoard();
    // False with error() when QEMU did not start or its serial line or test socket were not
    // found.
    bool start();
    QString error() const { return error_; }
    QString portName() const { return pty_; }

    // Milliseconds since the run's clock started (or since the machine started).
    double ms() const { return double(ticks_ - origin_); }
    // Waits until ms() reaches the time, reading the trace; false when QEMU stopped or the
    // timer stopped ticking.
    bool runUntil(double ms);
    // After a reset: waits until the stored program's run starts its clock; times count from
    // there.
    bool runUntilRunStarts(double timeoutMs = 500);
    // The reset button; the flash keeps the program.
    bool reset();
    // Takes what QEMU has traced and sent so far, without waiting.
    void update() {
        readTrace();
        readSerial();
    }
    // Button A: true presses it. The time it took effect, in ms() of the moment.
    double setInput(bool on);

    void send(const QByteArray& bytes);
    std::optional<BoardLink::Reply>
    waitFor(const std::function<bool(const BoardLink::Reply&)>& fits, double timeoutMs = 3000);
    BoardLink::Transfer transfer(const QByteArray& image);

    QList<Change> changes;   // the output word, since the last reset or clearChanges
    bool timerOneMs = false; // the firmware set TIMER0 to one compare event a millisecond
    QList<double> inputAt;   // when each press or release took effect, in ms()

private:
    void readTrace();
    void takeLine(const QByteArray& line);
    void readSerial();
    bool command(QLocalSocket& socket, const QByteArray& line, QByteArray* answer = nullptr);

    QString elf_;
    QList<int> outputs_;
    int button_;
    QTemporaryDir dir_;
    QProcess qemu_;
    QString pty_;
    int serial_ = -1;
    QLocalSocket qtest_, monitor_;
    QFile trace_;
    QByteArray partial_;
    qint64 ticks_ = 0, origin_ = 0;
    bool runStarted_ = false;
    bool resetting_ = false; // a reset was asked for; the firmware has not started yet
    bool newWrite_ = false;  // the output register was written since the last change
    int word_ = 0;
    quint32 timerSeen_ = 0; // the timer settings met so far, bit by bit
    QByteArray received_;
    BoardLink::Parser parser_;
    QString error_;
};
