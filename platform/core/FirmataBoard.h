#pragma once
#include "platform/core/FirmataProtocol.h"
#include "platform/core/IoBoard.h"
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QSettings;

// Where the eight outputs and the input sit on a Firmata board, and how the input is wired.
struct FirmataPins {
    QList<int> outputs = standardOutputs(); // output n is on pin outputs[n - 1]
    int input = 10;
    bool inputActiveLow = true; // a push button to GND reads as ON
    bool inputPullup = true;    // PULLUP mode, or plain INPUT for an input driven by a circuit
    int handshakeMs = 3000;     // boards reset when the port opens and answer after that
    int baud = 57600;           // the serial line's speed: the micro:bit's firmware uses 115200

    // From the settings board/firmata_outputs ("2,3,4,5,6,7,8,9"), board/firmata_input,
    // board/firmata_input_active_low, board/firmata_input_pullup and board/firmata_handshake_ms.
    // A value that is missing keeps its default; a value that makes no sense (not eight
    // different pins, a pin outside 0-127) keeps its default too, and an input among the
    // outputs brings back the standard pins for both. What was wrong is named in problem,
    // for one message.
    static FirmataPins fromSettings(QSettings& settings, QString* problem = nullptr);
    // Pins 2 to 9, built one by one: a braced list here trips a false warning of GCC 12.
    static QList<int> standardOutputs() {
        QList<int> pins;
        for (int pin = 2; pin <= 9; ++pin)
            pins.append(pin);
        return pins;
    }
};

// A USB board running StandardFirmata (or this system's own firmware, which answers the same
// messages) on a serial port at pins.baud. open() waits for the board's version, sets the pin
// modes and asks for reports of the input's port; then OutputWord sends the ports whose pins
// changed and InputWord gives the input from the board's last report.
//
// The port is read from the event loop (the interpreter's waits let events run) and also on
// every InputWord, never blocking. A board that restarts (it announces its version again) is
// set up again and given the output word. When the board goes away (unplugged), failed() becomes
// true, onFailed is called once from the event loop or from the port call that met the failure, and
// the port calls do nothing more.
class FirmataBoard : public QObject, public IoBoard {
    Q_OBJECT
public:
    FirmataBoard(const QString& device, const FirmataPins& pins, QObject* parent = nullptr);
    ~FirmataBoard() override;

    // Opens the port and sets the board up; blocks for at most pins.handshakeMs. False when
    // the port cannot be opened or no version came in time; error() says why.
    bool open();
    bool isReady() const { return ready_; }
    bool failed() const { return failed_; }
    // Why opening failed or the connection was lost, in the system's words.
    QString error() const { return error_; }
    QString device() const { return device_; }
    int versionMajor() const { return major_; }
    int versionMinor() const { return minor_; }
    // The input as the board last reported it (true: ON, after active-low is applied).
    bool input() const;

    // The output word's bits go to the output pins; only ports that changed are sent.
    void OutputWord(quint16 port, quint16 value) override;
    // With the input ON both input bits are set (128 | 4), as on the simulated board, so the
    // input reads the same for either port pair.
    quint16 InputWord(quint16 port) override;

    std::function<void()> onFailed;

    // The reason for a port that cannot be opened, in the pupil's and teacher's words; a
    // permission error names the dialout group.
    static QString openErrorText(QSerialPort::SerialPortError error, const QString& detail);

private:
    QByteArray setupMessages() const;
    void restoreAfterReset();
    void readAvailable();
    void take(const QList<Firmata::Message>& messages);
    void send(const QByteArray& bytes);
    void fail(const QString& why);

    QString device_;
    FirmataPins pins_;
    QSerialPort port_;
    Firmata::Parser parser_{Firmata::Sender::Board};
    std::array<std::optional<quint8>, Firmata::MaxPorts> sent_; // last value sent per port
    std::array<quint8, Firmata::MaxPorts> reported_{};          // last value reported per port
    quint16 lastPort_ = 888;
    quint16 lastOutput_ = 0;
    bool answered_ = false; // the version came
    bool ready_ = false;
    bool failed_ = false;
    int major_ = 0;
    int minor_ = 0;
    QString error_;
};
