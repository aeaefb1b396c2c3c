#pragma once
#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <optional>

// The Firmata 2.x messages a USB I/O board speaks, for both ends of the line: the encoders
// build the bytes of one message, Firmata::Parser turns a byte stream back into messages, piece
// by piece as the bytes arrive. QtCore only; no port is touched here.
//
// A Firmata message starts with a command byte (high bit set) followed by data bytes of seven
// bits each. Values wider than seven bits travel as two data bytes, the low seven bits first.
// Longer messages are framed as sysex: 0xF0, a command byte below 0x80, 7-bit data, 0xF7.
namespace Firmata {

// Command bytes. Those ending in "|" take a port or pin number in their low four bits.
constexpr quint8 DigitalMessage = 0x90;     // | port: eight pins of one port
constexpr quint8 AnalogMessage = 0xE0;      // | pin: a 14-bit analog value
constexpr quint8 ReportAnalog = 0xC0;       // | pin: analog reporting on or off
constexpr quint8 ReportDigital = 0xD0;      // | port: digital reporting on or off
constexpr quint8 SetPinMode = 0xF4;         // pin, mode
constexpr quint8 SetDigitalPinValue = 0xF5; // pin, 0 or 1
constexpr quint8 ReportVersion = 0xF9;      // host: a query alone; board: major, minor
constexpr quint8 SystemReset = 0xFF;
constexpr quint8 StartSysex = 0xF0;
constexpr quint8 EndSysex = 0xF7;

// Sysex commands used by the boards of this system.
constexpr quint8 StringData = 0x71;     // a text, each byte as two 7-bit bytes
constexpr quint8 ReportFirmware = 0x79; // major, minor, the firmware's name as two-byte text

// Pin modes of SetPinMode.
enum class PinMode : quint8 {
    Input = 0x00,
    Output = 0x01,
    Analog = 0x02,
    Pwm = 0x03,
    Servo = 0x04,
    Pullup = 0x0B,
};

// Firmata has sixteen ports of eight pins: pin n is bit n % 8 of port n / 8.
constexpr int PinsPerPort = 8;
constexpr int MaxPorts = 16;

// --- Encoders. Arguments outside their range are masked to it (a port to four bits, a value
// to 14 bits), so every encoder yields a well-formed message.

// 0x90|port, the eight pin bits as two 7-bit bytes.
QByteArray digitalPortMessage(int port, quint8 pins);
// 0xE0|pin, a 14-bit value.
QByteArray analogMessage(int pin, int value);
// 0xF4 pin mode.
QByteArray setPinModeMessage(int pin, PinMode mode);
// 0xF5 pin 0|1.
QByteArray setDigitalPinValueMessage(int pin, bool high);
// 0xD0|port 0|1: the board sends the port's pins now and whenever an input pin changes.
QByteArray reportDigitalMessage(int port, bool on);
// 0xC0|pin 0|1.
QByteArray reportAnalogMessage(int pin, bool on);
// The host's query: 0xF9 alone.
QByteArray versionQuery();
// The board's answer (also sent by itself at start-up): 0xF9 major minor.
QByteArray versionReport(int major, int minor);
// 0xFF.
QByteArray systemResetMessage();
// 0xF0 command data 0xF7. command must be below 0x80 and every data byte below 0x80 (use the
// packing helpers below); otherwise the result is empty, as the message could not be framed.
QByteArray sysexMessage(quint8 command, const QByteArray& data);

// --- 7-bit packing for sysex data.

// Two bytes per byte, low seven bits then the top bit: Firmata's form for texts and names.
QByteArray encodeTwoByte(const QByteArray& bytes);
// The inverse; nothing when the length is odd or a byte has its high bit set.
std::optional<QByteArray> decodeTwoByte(const QByteArray& data);
// A bit stream cut into 7-bit bytes, least significant bits first: n bytes take
// ceil(8n / 7) bytes, the compact form for long data such as a program to be stored.
QByteArray encode7Bit(const QByteArray& bytes);
// The inverse: the whole bytes the 7-bit data holds (padding bits dropped); nothing when a
// byte has its high bit set.
std::optional<QByteArray> decode7Bit(const QByteArray& data);

// --- The parser.

// One received message. Only the fields of its type are set; the others stay zero or empty.
struct Message {
    enum class Type {
        Digital,       // channel = port, value = the eight pin bits (14 bits as sent)
        Analog,        // channel = pin, value = 14-bit value
        ReportDigital, // channel = port, value = 0 or 1
        ReportAnalog,  // channel = pin, value = 0 or 1
        SetPinMode,    // channel = pin, value = mode
        SetPinValue,   // channel = pin, value = 0 or 1
        VersionQuery,  // (from a host)
        Version,       // major, minor (from a board)
        SystemReset,   //
        Sysex,         // command, data (the 7-bit bytes between command and 0xF7)
    };
    Type type = Type::SystemReset;
    int channel = 0;
    int value = 0;
    int major = 0;
    int minor = 0;
    quint8 command = 0;
    QByteArray data;
    bool operator==(const Message&) const = default;
};

// Who sent the bytes being parsed. 0xF9 alone is a query from a host, but the start of a
// three-byte report from a board.
enum class Sender { Board, Host };

// Takes the bytes as they arrive, in pieces of any size, and gives back every message they
// complete. A command byte in the middle of a message abandons the unfinished one (a board that
// restarts mid-message), stray data bytes and unknown commands are skipped, and a sysex with
// more than maxSysexData data bytes is dropped whole. discarded() counts the abandoned and
// dropped messages and the skipped bytes.
class Parser {
public:
    explicit Parser(Sender sender, int maxSysexData = 4096)
        : sender_(sender), maxSysex_(maxSysexData) {}

    QList<Message> feed(const QByteArray& bytes);
    // Forgets a half-received message (after reopening the port).
    void reset();
    int discarded() const { return discarded_; }

private:
    void begin(quint8 command);
    void finish(QList<Message>& out);

    Sender sender_;
    int maxSysex_;
    quint8 command_ = 0; // 0: between messages
    int needed_ = 0;     // data bytes still missing; -1 inside a sysex
    QByteArray data_;
    bool sysexTooLong_ = false;
    int discarded_ = 0;
};

} // namespace Firmata
