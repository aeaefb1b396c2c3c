/*
 * Builds the desktop's Firmata messages for the board and turns the board's bytes back into Reply
 * values. Transfer is a state machine driven by the caller: first() gives the begin message, and
 * each matching OK reply advances Begin, Data per chunk, Commit, then Read until the whole image
 * has come back and been compared. A reply for another command is ignored; a bad status or
 * mismatch ends in Failed.
 */
#include "platform/core/BoardLink.h"

#include "firmware/board_format.h"
#include "platform/core/FirmataProtocol.h"

namespace BoardLink {

namespace {

// Two 7-bit bytes, low first, as sysex data requires: 300 becomes 44 then 2. Bits above the
// fourteenth are dropped.
QByteArray number7(int value) {
    QByteArray out;
    out.append(char(value & 0x7F));
    out.append(char((value >> 7) & 0x7F));
    return out;
}

// The reverse: 44 and 2 give 44 | 2 << 7 = 300. Fewer than two bytes from at on give 0.
int number7(const QByteArray& data, int at) {
    if (at + 1 >= data.size())
        return 0;
    return (quint8(data[at]) & 0x7F) | ((quint8(data[at + 1]) & 0x7F) << 7);
}

} // namespace

QByteArray versionQuery() {
    return Firmata::versionQuery();
}

QByteArray firmwareQuery() {
    return Firmata::sysexMessage(Firmata::ReportFirmware, {});
}

QByteArray begin(int imageSize) {
    return Firmata::sysexMessage(ZB_SYSEX_BEGIN, number7(imageSize));
}

QByteArray data(int offset, const QByteArray& chunk) {
    // The offset, then the chunk in Firmata's two-byte form so every byte stays below 0x80.
    return Firmata::sysexMessage(ZB_SYSEX_DATA, number7(offset) + Firmata::encodeTwoByte(chunk));
}

QByteArray commit() {
    return Firmata::sysexMessage(ZB_SYSEX_COMMIT, {});
}

QByteArray read(int offset, int count) {
    return Firmata::sysexMessage(ZB_SYSEX_READ, number7(offset) + char(count & 0x7F));
}

QByteArray start() {
    return Firmata::sysexMessage(ZB_SYSEX_START, {});
}

QByteArray stop() {
    return Firmata::sysexMessage(ZB_SYSEX_STOP, {});
}

QList<QByteArray> Chunks(const QByteArray& image) {
    QList<QByteArray> chunks;
    // Each chunk but the last holds ZB_CHUNK bytes; an empty image gives none.
    for (int at = 0; at < image.size(); at += ZB_CHUNK)
        chunks.append(image.mid(at, ZB_CHUNK));
    return chunks;
}

QList<Reply> Parser::feed(const QByteArray& bytes) {
    QList<Reply> out;
    for (const Firmata::Message& m : parser_.feed(bytes)) {
        Reply r;
        switch (m.type) {
        case Firmata::Message::Type::Version:
            r.type = Reply::Type::Version;
            r.major = m.major;
            r.minor = m.minor;
            break;
        case Firmata::Message::Type::Digital:
            r.type = Reply::Type::Digital;
            r.port = m.channel;
            r.pins = m.value;
            break;
        case Firmata::Message::Type::Sysex:
            // A firmware report needs its two version bytes; the name after them decodes to ""
            // when the two-byte form is broken.
            if (m.command == Firmata::ReportFirmware && m.data.size() >= 2) {
                r.type = Reply::Type::Firmware;
                r.major = quint8(m.data[0]);
                r.minor = quint8(m.data[1]);
                r.name = QString::fromLatin1(Firmata::decodeTwoByte(m.data.mid(2)).value_or(""));
            } else if (m.command >= ZB_SYSEX_BEGIN && m.command <= ZB_SYSEX_STOP &&
                       !m.data.isEmpty()) {
                r.type = Reply::Type::Command;
                r.command = m.command;
                r.status = quint8(m.data[0]);
                // Data and read replies carry a 14-bit offset after the status byte; the bytes
                // read follow from index 3.
                if (m.command == ZB_SYSEX_DATA || m.command == ZB_SYSEX_READ)
                    r.offset = number7(m.data, 1);
                if (m.command == ZB_SYSEX_READ)
                    r.bytes = Firmata::decodeTwoByte(m.data.mid(3)).value_or(QByteArray());
            } else {
                // Other sysex commands, and the other message types, give no Reply.
                continue;
            }
            break;
        default:
            continue;
        }
        out.append(r);
    }
    return out;
}

QString StatusText(int status) {
    // OK gives "", three statuses share the text for a program that arrived in part, and an
    // unknown status gets a general refusal.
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
    case ZB_STATUS_NOT_STORED:
        return QStringLiteral("ボードの記憶にプログラムを書き込めませんでした。");
    default:
        return QStringLiteral("ボードがプログラムの形を受け付けませんでした。");
    }
}

Transfer::Transfer(const QByteArray& image) : image_(image), chunks_(Chunks(image)) {}

int Transfer::stepsTotal() const {
    // With 3 chunks this is 8: begin, 3 data replies, the commit and 3 read replies, since reads
    // also go ZB_CHUNK bytes at a time.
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
    // A bad status during read-back means the board already took the program, so only earlier
    // failures count as refused.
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
        // Ends when the board sends no bytes or the offset reaches the image size; only the first
        // image_.size() bytes read back are compared.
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
