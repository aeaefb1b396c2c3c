/*
 * Builds the byte sequences of Firmata messages and parses them back out of a byte stream. Each
 * builder puts the command byte first and masks every data byte to seven bits, so only command
 * bytes have their high bit set. Parser::feed accepts bytes in chunks of any size. A byte with the
 * high bit set opens a message through begin, which sets how many data bytes it needs. finish
 * turns the gathered bytes into a Message, and command_, needed_ and data_ carry a partial message
 * over to the next feed call.
 */
#include "platform/core/FirmataProtocol.h"

namespace Firmata {
namespace {
// Keeps only the low eight bits of v, so any int gives exactly one byte.
char byte(int v) {
    return char(quint8(v));
}
char low7(int v) {
    return byte(v & 0x7F);
}
// Gives bits 7 to 13 of v; with low7 this sends values up to 16383 in two data bytes, so 300 goes
// as 44 and 2.
char high7(int v) {
    return byte((v >> 7) & 0x7F);
}
QByteArray three(int command, int a, int b) {
    QByteArray m;
    m.append(byte(command));
    m.append(byte(a & 0x7F));
    m.append(byte(b & 0x7F));
    return m;
}
QByteArray two(int command, int a) {
    QByteArray m;
    m.append(byte(command));
    m.append(byte(a & 0x7F));
    return m;
}
bool all7Bit(const QByteArray& data) {
    for (char c : data)
        if (quint8(c) & 0x80)
            return false;
    return true;
}
} // namespace

// Only the port's low four bits fit in the command byte, so port 16 would go out as port 0.
QByteArray digitalPortMessage(int port, quint8 pins) {
    return three(DigitalMessage | (port & 0x0F), low7(pins), high7(pins));
}

QByteArray analogMessage(int pin, int value) {
    return three(AnalogMessage | (pin & 0x0F), low7(value), high7(value));
}

QByteArray setPinModeMessage(int pin, PinMode mode) {
    return three(SetPinMode, pin, int(mode));
}

QByteArray setDigitalPinValueMessage(int pin, bool high) {
    return three(SetDigitalPinValue, pin, high ? 1 : 0);
}

QByteArray reportDigitalMessage(int port, bool on) {
    return two(ReportDigital | (port & 0x0F), on ? 1 : 0);
}

QByteArray reportAnalogMessage(int pin, bool on) {
    return two(ReportAnalog | (pin & 0x0F), on ? 1 : 0);
}

QByteArray versionQuery() {
    return QByteArray(1, byte(ReportVersion));
}

QByteArray versionReport(int major, int minor) {
    return three(ReportVersion, major, minor);
}

QByteArray systemResetMessage() {
    return QByteArray(1, byte(SystemReset));
}

QByteArray sysexMessage(quint8 command, const QByteArray& data) {
    // A command byte with its high bit set, or any such data byte, would read as a new command;
    // nothing is built and the result is empty.
    if ((command & 0x80) || !all7Bit(data))
        return {};
    QByteArray m;
    m.reserve(data.size() + 3);
    m.append(byte(StartSysex));
    m.append(byte(command));
    m.append(data);
    m.append(byte(EndSysex));
    return m;
}

// Each byte becomes two seven-bit bytes, low part first: 0xC8 gives 0x48 and 0x01.
QByteArray encodeTwoByte(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        out.append(low7(quint8(c)));
        out.append(high7(quint8(c)));
    }
    return out;
}

// An odd length or a byte with its high bit set gives nullopt; each pair is joined with its low
// part first.
std::optional<QByteArray> decodeTwoByte(const QByteArray& data) {
    if (data.size() % 2 != 0 || !all7Bit(data))
        return std::nullopt;
    QByteArray out;
    out.reserve(data.size() / 2);
    for (qsizetype i = 0; i < data.size(); i += 2)
        out.append(byte(quint8(data[i]) | (quint8(data[i + 1]) << 7)));
    return out;
}

// Packs all the bits into one stream, lowest first, and cuts it into seven-bit bytes. Three bytes
// (24 bits) give four, and the last of these holds 3 bits.
QByteArray encode7Bit(const QByteArray& bytes) {
    QByteArray out;
    out.reserve((bytes.size() * 8 + 6) / 7);
    quint32 bits = 0;
    int count = 0;
    for (char c : bytes) {
        bits |= quint32(quint8(c)) << count;
        count += 8;
        while (count >= 7) {
            out.append(byte(bits & 0x7F));
            bits >>= 7;
            count -= 7;
        }
    }
    if (count > 0)
        out.append(byte(bits & 0x7F));
    return out;
}

// Bits that do not fill a whole byte at the end are dropped, so four bytes (28 bits) give three.
std::optional<QByteArray> decode7Bit(const QByteArray& data) {
    if (!all7Bit(data))
        return std::nullopt;
    QByteArray out;
    out.reserve(data.size() * 7 / 8);
    quint32 bits = 0;
    int count = 0;
    for (char c : data) {
        bits |= quint32(quint8(c)) << count;
        count += 7;
        if (count >= 8) {
            out.append(byte(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    return out;
}

// Drops any partial message; the discarded_ count is kept.
void Parser::reset() {
    command_ = 0;
    needed_ = 0;
    data_.clear();
    sysexTooLong_ = false;
}

void Parser::begin(quint8 command) {
    command_ = command;
    data_.clear();
    sysexTooLong_ = false;
    // The upper nibble matches the commands that carry a channel in their low nibble; any other
    // command is matched whole.
    switch (command & 0xF0) {
    case DigitalMessage:
    case AnalogMessage:
        needed_ = 2;
        return;
    case ReportAnalog:
    case ReportDigital:
        needed_ = 1;
        return;
    default:
        break;
    }
    switch (command) {
    case SetPinMode:
    case SetDigitalPinValue:
        needed_ = 2;
        return;
    case ReportVersion:
        // From the board this byte starts a version report with major and minor; from the host it
        // is a bare query.
        needed_ = sender_ == Sender::Board ? 2 : 0;
        return;
    case SystemReset:
        needed_ = 0;
        return;
    case StartSysex:
        // -1 marks a sysex, whose data is gathered until its end byte instead of being counted.
        needed_ = -1;
        return;
    default: // unknown, or an end of sysex with no start
        ++discarded_;
        // With command_ at 0 no message is open, so the data bytes that follow are discarded.
        command_ = 0;
        needed_ = 0;
        return;
    }
}

void Parser::finish(QList<Message>& out) {
    Message m;
    // A missing data byte reads as 0.
    const int a = data_.size() > 0 ? quint8(data_[0]) : 0;
    const int b = data_.size() > 1 ? quint8(data_[1]) : 0;
    switch (command_ & 0xF0) {
    case DigitalMessage:
        m.type = Message::Type::Digital;
        break;
    case AnalogMessage:
        m.type = Message::Type::Analog;
        break;
    case ReportDigital:
        m.type = Message::Type::ReportDigital;
        break;
    case ReportAnalog:
        m.type = Message::Type::ReportAnalog;
        break;
    default:
        break;
    }
    if (command_ < StartSysex) {
        m.channel = command_ & 0x0F;
        // A message with two data bytes joins them low part first; a message with one keeps that
        // byte as its value.
        m.value = data_.size() == 2 ? a | (b << 7) : a;
    } else if (command_ == SetPinMode || command_ == SetDigitalPinValue) {
        m.type = command_ == SetPinMode ? Message::Type::SetPinMode : Message::Type::SetPinValue;
        m.channel = a;
        m.value = b;
    } else if (command_ == ReportVersion) {
        m.type = sender_ == Sender::Board ? Message::Type::Version : Message::Type::VersionQuery;
        m.major = a;
        m.minor = b;
    } else if (command_ == SystemReset) {
        m.type = Message::Type::SystemReset;
    } else { // a sysex, complete with its command
        m.type = Message::Type::Sysex;
        m.command = quint8(a);
        // The first gathered byte is the sysex command, and the rest is its data.
        m.data = data_.mid(1);
    }
    out.append(m);
    command_ = 0;
    needed_ = 0;
    data_.clear();
}

QList<Message> Parser::feed(const QByteArray& bytes) {
    QList<Message> out;
    for (char c : bytes) {
        const quint8 b = quint8(c);
        if (b & 0x80) {
            // Only the end byte closes an open sysex; any other command byte starts a new message.
            if (command_ == StartSysex && b == EndSysex) {
                if (sysexTooLong_ || data_.isEmpty()) { // too long, or no command byte
                    ++discarded_;
                    reset();
                } else {
                    finish(out);
                }
                continue;
            }
            if (command_ != 0) // an unfinished message gives way to the new one
                ++discarded_;
            begin(b);
            // A message that needs no data bytes, such as a reset, finishes at once.
            if (command_ != 0 && needed_ == 0)
                finish(out);
            continue;
        }
        if (command_ == 0) {
            ++discarded_;
            continue;
        }
        // Once a sysex is too long, later bytes are dropped, but it still waits for its end byte,
        // which then discards it whole.
        if (needed_ < 0) {
            // The command byte plus maxSysex_ data bytes.
            if (data_.size() > maxSysex_)
                sysexTooLong_ = true;
            else
                data_.append(c);
            continue;
        }
        data_.append(c);
        // needed_ counts down across feed calls, so a message split between two chunks still
        // completes.
        if (--needed_ == 0)
            finish(out);
    }
    return out;
}

} // namespace Firmata
