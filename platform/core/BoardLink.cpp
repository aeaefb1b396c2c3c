#include "platform/core/BoardLink.h"

#include "firmware/board_format.h"

namespace BoardLink {

namespace {

constexpr char StartSysex = char(0xF0);
constexpr char EndSysex = char(0xF7);
constexpr int ReportFirmware = 0x79;
constexpr int ReportVersion = 0xF9;
constexpr int DigitalMessage = 0x90;

void append7(QByteArray& out, int value) {
    out.append(char(value & 0x7F));
    out.append(char((value >> 7) & 0x7F));
}

QByteArray sysex(int command, const QByteArray& body = {}) {
    QByteArray out;
    out.append(StartSysex);
    out.append(char(command));
    out.append(body);
    out.append(EndSysex);
    return out;
}

// Two 7-bit bytes per byte, low seven bits first; an odd tail is dropped.
QByteArray unpackTwoByte(const QByteArray& data, int from) {
    QByteArray out;
    for (int i = from; i + 1 < data.size(); i += 2)
        out.append(char((quint8(data[i]) & 0x7F) | (quint8(data[i + 1]) << 7)));
    return out;
}

int number7(const QByteArray& data, int at) {
    if (at + 1 >= data.size())
        return 0;
    return (quint8(data[at]) & 0x7F) | ((quint8(data[at + 1]) & 0x7F) << 7);
}

} // namespace

QByteArray versionQuery() {
    return QByteArray(1, char(ReportVersion));
}

QByteArray firmwareQuery() {
    return sysex(ReportFirmware);
}

QByteArray begin(int imageSize) {
    QByteArray body;
    append7(body, imageSize);
    return sysex(ZB_SYSEX_BEGIN, body);
}

QByteArray data(int offset, const QByteArray& chunk) {
    QByteArray body;
    append7(body, offset);
    for (char c : chunk) {
        body.append(char(quint8(c) & 0x7F));
        body.append(char(quint8(c) >> 7));
    }
    return sysex(ZB_SYSEX_DATA, body);
}

QByteArray commit() {
    return sysex(ZB_SYSEX_COMMIT);
}

QByteArray read(int offset, int count) {
    QByteArray body;
    append7(body, offset);
    body.append(char(count & 0x7F));
    return sysex(ZB_SYSEX_READ, body);
}

QByteArray start() {
    return sysex(ZB_SYSEX_START);
}

QByteArray stop() {
    return sysex(ZB_SYSEX_STOP);
}

QByteArray setPinMode(int pin, int mode) {
    return QByteArray{"\xF4"} + char(pin & 0x7F) + char(mode & 0x7F);
}

QByteArray reportDigital(int port, bool on) {
    return QByteArray(1, char(0xD0 | (port & 0x0F))) + char(on ? 1 : 0);
}

QByteArray digitalPort(int port, int pins) {
    QByteArray out(1, char(DigitalMessage | (port & 0x0F)));
    append7(out, pins & 0xFF);
    return out;
}

QList<QByteArray> Chunks(const QByteArray& image) {
    QList<QByteArray> chunks;
    for (int at = 0; at < image.size(); at += ZB_CHUNK)
        chunks.append(image.mid(at, ZB_CHUNK));
    return chunks;
}

QList<Reply> Parser::feed(const QByteArray& bytes) {
    QList<Reply> out;
    for (char ch : bytes) {
        const int b = quint8(ch);
        if (b & 0x80) {
            if (command_ == 0xF0 && b == 0xF7) {
                finishSysex(out);
                command_ = 0;
                continue;
            }
            command_ = (b == 0xF0 || b == ReportVersion || (b & 0xF0) == DigitalMessage) ? b : 0;
            data_.clear();
            continue;
        }
        if (command_ == 0)
            continue; // a stray data byte
        data_.append(char(b));
        if (command_ == ReportVersion && data_.size() == 2) {
            Reply r;
            r.type = Reply::Type::Version;
            r.major = quint8(data_[0]);
            r.minor = quint8(data_[1]);
            out.append(r);
            command_ = 0;
        } else if ((command_ & 0xF0) == DigitalMessage && data_.size() == 2) {
            Reply r;
            r.type = Reply::Type::Digital;
            r.port = command_ & 0x0F;
            r.pins = number7(data_, 0);
            out.append(r);
            command_ = 0;
        } else if (command_ == 0xF0 && data_.size() > 4096) {
            command_ = 0; // no board of ours sends this much: drop it
            data_.clear();
        }
    }
    return out;
}

void Parser::finishSysex(QList<Reply>& out) {
    if (data_.isEmpty())
        return;
    const int command = quint8(data_[0]);
    Reply r;
    if (command == ReportFirmware && data_.size() >= 3) {
        r.type = Reply::Type::Firmware;
        r.major = quint8(data_[1]);
        r.minor = quint8(data_[2]);
        r.name = QString::fromLatin1(unpackTwoByte(data_, 3));
        out.append(r);
    } else if (command >= ZB_SYSEX_BEGIN && command <= ZB_SYSEX_STOP && data_.size() >= 2) {
        r.type = Reply::Type::Command;
        r.command = command;
        r.status = quint8(data_[1]);
        if (command == ZB_SYSEX_DATA || command == ZB_SYSEX_READ)
            r.offset = number7(data_, 2);
        if (command == ZB_SYSEX_READ)
            r.bytes = unpackTwoByte(data_, 4);
        out.append(r);
    }
    data_.clear();
}

QString StatusText(int status) {
    switch (status) {
    case ZB_STATUS_OK:
        return QString();
    case ZB_STATUS_INCOMPLETE:
    case ZB_STATUS_OUT_OF_ORDER:
    case ZB_STATUS_NO_TRANSFER:
        return QStringLiteral("プログラムが途中までしか届きませんでした。");
    case ZB_STATUS_CHECKSUM:
        return QStringLiteral("プログラムが途中でこわれて届きました。");
    case ZB_STATUS_TOO_LONG:
        return QStringLiteral("プログラムがボードに入りきりません。");
    case ZB_STATUS_NO_PROGRAM:
        return QStringLiteral("ボードにプログラムが入っていません。");
    default:
        return QStringLiteral("ボードがプログラムの形を受け付けませんでした。");
    }
}

Transfer::Transfer(const QByteArray& image) : image_(image), chunks_(Chunks(image)) {}

int Transfer::stepsTotal() const {
    return 2 + 2 * int(chunks_.size()); // begin, the chunks, the commit, the chunks read back
}

QByteArray Transfer::first() {
    state_ = State::Begin;
    return begin(int(image_.size()));
}

QByteArray Transfer::fail(const QString& reason, bool refused) {
    state_ = State::Failed;
    reason_ = reason;
    refused_ = refused;
    return {};
}

QByteArray Transfer::nextRead() {
    const int count = qMin(int(ZB_CHUNK), int(image_.size()) - readOffset_);
    return read(readOffset_, count);
}

QByteArray Transfer::onReply(const Reply& reply) {
    if (reply.type != Reply::Type::Command)
        return {};
    const int expected = state_ == State::Begin    ? ZB_SYSEX_BEGIN
                         : state_ == State::Data   ? ZB_SYSEX_DATA
                         : state_ == State::Commit ? ZB_SYSEX_COMMIT
                         : state_ == State::Read   ? ZB_SYSEX_READ
                                                   : -1;
    if (reply.command != expected)
        return {}; // not the answer awaited (a late one); keep waiting
    if (reply.status != ZB_STATUS_OK)
        return fail(StatusText(reply.status), state_ != State::Read);
    ++steps_;
    switch (state_) {
    case State::Begin:
        state_ = State::Data;
        chunk_ = 0;
        return data(0, chunks_.value(0));
    case State::Data:
        if (++chunk_ < chunks_.size())
            return data(chunk_ * ZB_CHUNK, chunks_.at(chunk_));
        state_ = State::Commit;
        return commit();
    case State::Commit:
        state_ = State::Read;
        readOffset_ = 0;
        readBack_.clear();
        return nextRead();
    case State::Read:
        if (reply.offset != readOffset_)
            return fail(QStringLiteral("ボードから読み戻せませんでした。"), false);
        readBack_.append(reply.bytes);
        readOffset_ += int(reply.bytes.size());
        if (reply.bytes.isEmpty() || readOffset_ >= image_.size()) {
            if (readBack_.left(image_.size()) != image_)
                return fail(QStringLiteral("読み戻したプログラムが、送ったものと違います。"),
                            false);
            state_ = State::Done;
            return {};
        }
        return nextRead();
    case State::Done:
    case State::Failed:
        break;
    }
    return {};
}

} // namespace BoardLink
