#pragma once
#include "platform/core/FirmataProtocol.h"
#include <QByteArray>
#include <QList>
#include <QString>

// The bytes between the desktop and the board's own firmware, on Firmata's framing: the version
// and firmware reports, digital messages, and the board's sysex commands that store, read
// back, start and stop a program (firmware/board_format.h). QtCore only; no port is touched.
namespace BoardLink {

// ---- what the desktop sends ----
QByteArray versionQuery();  // 0xF9
QByteArray firmwareQuery(); // sysex REPORT_FIRMWARE
QByteArray begin(int imageSize);
// One chunk of the image (at most ZB_CHUNK bytes) at its offset.
QByteArray data(int offset, const QByteArray& chunk);
QByteArray commit();
QByteArray read(int offset, int count);
QByteArray start();
QByteArray stop();
// The image cut into the chunks of a transfer.
QList<QByteArray> Chunks(const QByteArray& image);

// ---- what the board sends ----
struct Reply {
    enum class Type { Version, Firmware, Command, Digital };
    Type type = Type::Version;
    int major = 0, minor = 0; // Version, Firmware
    QString name;             // Firmware
    int command = 0;          // Command: the board's sysex id
    int status = 0;           // Command: ZB_STATUS_...
    int offset = 0;           // Command: next offset (data), offset read (read)
    QByteArray bytes;         // Command: the bytes read
    int port = 0, pins = 0;   // Digital
};

// Takes the board's bytes in pieces of any size and keeps the replies of interest.
class Parser {
public:
    QList<Reply> feed(const QByteArray& bytes);

private:
    Firmata::Parser parser_{Firmata::Sender::Board};
};

// A status of the board's commands as a Japanese reason.
QString StatusText(int status);

// The steps of one transfer: begin, the chunks, the commit, then the image read back chunk by
// chunk and compared. The caller sends what it is given and hands over every reply; the same
// steps serve the transfer tool on a serial port and the tests on a simulated board.
class Transfer {
public:
    explicit Transfer(const QByteArray& image);
    // The first message to send.
    QByteArray first();
    // A reply of the board; returns the next message to send, or nothing when the transfer
    // has ended (see done(), refused() and reason()).
    QByteArray onReply(const Reply& reply);

    bool done() const { return state_ == State::Done; }
    bool failed() const { return state_ == State::Failed; }
    // The board refused the program (it keeps its previous one); otherwise a failure is a
    // read-back that differs.
    bool refused() const { return refused_; }
    QString reason() const { return reason_; }
    // Steps taken and the number of steps in all, for a progress bar.
    int stepsDone() const { return steps_; }
    int stepsTotal() const;

private:
    enum class State { Begin, Data, Commit, Read, Done, Failed };
    QByteArray fail(const QString& reason, bool refused);
    QByteArray nextRead();

    QByteArray image_;
    QList<QByteArray> chunks_;
    State state_ = State::Begin;
    int chunk_ = 0;
    int readOffset_ = 0;
    QByteArray readBack_;
    int steps_ = 0;
    bool refused_ = false;
    QString reason_;
};

} // namespace BoardLink
