/*
 * Holds two parts. CompileProgramFile turns a program file into the board's image. TransferJob
 * sends an image to the first port whose board answers as expected. The job walks ports_ in order:
 * tryPort opens a port and sends a version query, onReadyRead parses replies, and onReply moves
 * phase_ from Version through Firmware to Transfer. A single-shot timer_, restarted at each send,
 * lets onTimeout judge a silent port. Anything that rules out a port calls nextPort; finish ends
 * the job and emits finished with a TransferText message.
 */
#include "tools/zekotrans/TransferJob.h"

#include "firmware/board_format.h"
#include "model/ClassFileName.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "platform/core/BoardSlot.h"
#include "platform/core/FileError.h"
#include "platform/core/FirmataBoard.h"
#include "platform/core/Microbit.h"
#include <QFileInfo>
#include <QSerialPort>

// An empty path or an unreadable file returns a BoardProgram holding only a message. Otherwise
// CompileBoardProgram decides, reading called my-command files through the lambda below.
BoardProgram CompileProgramFile(const QString& path, const QString& dataFolder) {
    BoardProgram refused;
    if (path.isEmpty()) {
        refused.message = QStringLiteral("転送するプログラムのファイルがありません。");
        return refused;
    }
    ProgramStore store;
    const QString reason = LoadProgramFile(path, store);
    if (!reason.isEmpty()) {
        refused.message = FileErrorText(path, reason);
        return refused;
    }
    // Only a file of the class folder is read, as for a run.
    auto read = [&dataFolder](const QString& name, QString* reason) -> std::optional<QStringList> {
        // No path from ClassFilePath, and a path that is not a regular file, both give the same
        // not-found reason.
        const std::optional<QString> file = ClassFilePath(dataFolder, name);
        if (!file || !QFileInfo(*file).isFile()) {
            *reason = QStringLiteral("マイ命令ファイル %1 が見つかりません。")
                          .arg(ShownClassPath(dataFolder, name));
            return std::nullopt;
        }
        ProgramStore body;
        const QString refusal = LoadProgramFile(*file, body);
        if (!refusal.isEmpty()) {
            *reason = FileErrorText(*file, refusal);
            return std::nullopt;
        }
        return body.entries();
    };
    // The main window hands the program over in a temporary file whose name means nothing to
    // the pupil.
    const QString name = QFileInfo(path).fileName();
    // A name starting with '~' passes an empty name instead of the temporary file's name.
    return CompileBoardProgram(store.entries(),
                               name.startsWith(QLatin1Char('~')) ? QString() : name, read);
}

namespace TransferText {
QString Done() {
    return QStringLiteral("転送しました。ボードのリセットボタンを押すとプログラムが始まります。");
}
QString NoBoard() {
    return QStringLiteral("ボードが見つかりません。\nUSB ケーブルでボードをつないでから、"
                          "もう一度転送してください。");
}
QString NoBoardToFlash() {
    return QStringLiteral("ボードが見つかりません。\nUSB ケーブルでボードをつないでから、"
                          "もう一度 zekotrans --flash でファームウェアを書き込んでください。");
}
QString OtherFirmware() {
    return QStringLiteral(
        "つながっているボードには、転送用のファームウェアが入っていません。\n"
        "先生に「zekotrans --flash」でファームウェアを書き込んでもらってください。");
}
QString OldFirmware() {
    return QStringLiteral(
        "つながっているボードのファームウェアは古い形のため、転送できません。\n"
        "先生に「zekotrans --flash」でファームウェアを書き直してもらってください。");
}
QString CannotOpen(const QString& port, const QString& why) {
    return QStringLiteral("%1 を開けません。%2。").arg(port, why);
}
QString Refused(const QString& reason) {
    return QStringLiteral("ボードがプログラムを受け付けませんでした。%1\n"
                          "ボードには前のプログラムが残っています。もう一度転送してください。")
        .arg(reason);
}
QString Failed(const QString& reason) {
    return QStringLiteral("転送できませんでした。%1\nもう一度転送してください。").arg(reason);
}
// Built on Failed, so it ends with the same advice to transfer again.
QString Silent() {
    return Failed(QStringLiteral("ボードが途中で応答しなくなりました。"));
}
} // namespace TransferText

TransferJob::TransferJob(const QByteArray& image, const QStringList& ports, QObject* parent)
    : QObject(parent), image_(image), ports_(ports) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TransferJob::onTimeout);
}

TransferJob::~TransferJob() {
    closePort();
}

// A named port replaces the search entirely. Ports found both ways are tried once, in their
// micro:bit place.
QStringList TransferJob::CandidatePorts(const QString& named, const QString& devices) {
    if (!named.isEmpty())
        return {named};
    // micro:bits by their USB ids first, then the ports the live board tries.
    QStringList ports = Microbit::ConnectedPorts();
    for (const QString& port : BoardSlot::FirmataCandidates(devices))
        if (!ports.contains(port))
            ports.append(port);
    return ports;
}

void TransferJob::start() {
    // Starting at -1 lets nextPort's increment land on the first port.
    portIndex_ = -1;
    nextPort();
}

void TransferJob::nextPort() {
    closePort();
    ++portIndex_;
    // After the last port, a board with other firmware is reported first, then an open failure,
    // then no board. openFailure_ holds only the last port that would not open. An empty ports_
    // list reaches this at once.
    if (portIndex_ >= ports_.size()) {
        if (otherFirmware_)
            finish(false, TransferText::OtherFirmware());
        else if (!openFailure_.isEmpty())
            finish(false, openFailure_);
        else
            finish(false, TransferText::NoBoard());
        return;
    }
    tryPort();
}

void TransferJob::tryPort() {
    port_ = new QSerialPort(ports_.at(portIndex_), this);
    // Baud is chosen by the kind of port: the micro:bit rate for a micro:bit, otherwise the
    // Firmata rate.
    port_->setBaudRate(Microbit::IsConnectedPort(ports_.at(portIndex_)) ? Microbit::Baud
                                                                        : FirmataPins().baud);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        openFailure_ = TransferText::CannotOpen(
            ports_.at(portIndex_),
            FirmataBoard::openErrorText(port_->error(), port_->errorString()));
        // A port that will not open is passed over at once; openFailure_ keeps its message in case
        // no board turns up.
        nextPort();
        return;
    }
    connect(port_, &QSerialPort::readyRead, this, &TransferJob::onReadyRead);
    // A fresh parser for each port, so bytes left over from an earlier port are not mixed in.
    parser_ = BoardLink::Parser();
    phase_ = Phase::Version;
    // A board that does not restart when the port opens answers the query instead.
    send(BoardLink::versionQuery());
    timer_.start(versionWaitMs);
}

void TransferJob::send(const QByteArray& bytes) {
    if (port_)
        port_->write(bytes);
}

void TransferJob::onReadyRead() {
    if (!port_)
        return;
    // A reply may call finish or nextPort, which set port_ to null. The loop then stops, so the
    // remaining replies do not reach the next port's state.
    for (const BoardLink::Reply& reply : parser_.feed(port_->readAll())) {
        onReply(reply);
        if (!port_)
            return; // the reply ended this port
    }
}

void TransferJob::onReply(const BoardLink::Reply& reply) {
    switch (phase_) {
    case Phase::Version:
        // Other replies in this phase are ignored, and the version wait keeps running.
        if (reply.type != BoardLink::Reply::Type::Version)
            return;
        phase_ = Phase::Firmware;
        send(BoardLink::firmwareQuery());
        timer_.start(replyWaitMs);
        return;
    case Phase::Firmware:
        if (reply.type != BoardLink::Reply::Type::Firmware)
            return;
        // A board with a different firmware name rules out only this port; a later one may hold
        // the right firmware.
        if (reply.name != QStringLiteral(ZB_FIRMWARE_NAME)) {
            otherFirmware_ = true;
            nextPort();
            return;
        }
        // An earlier firmware stores another image format and would refuse it.
        if (reply.major != ZB_FIRMWARE_MAJOR) {
            // An older major version ends the whole job instead of trying more ports.
            finish(false, TransferText::OldFirmware());
            return;
        }
        phase_ = Phase::Transfer;
        transfer_ = std::make_unique<BoardLink::Transfer>(image_);
        emit progress(0, transfer_->stepsTotal());
        send(transfer_->first());
        timer_.start(replyWaitMs);
        return;
    case Phase::Transfer: {
        // The transfer object turns each reply into the next bytes to send, and into done or
        // failed.
        const QByteArray next = transfer_->onReply(reply);
        emit progress(transfer_->stepsDone(), transfer_->stepsTotal());
        if (transfer_->done()) {
            finish(true, TransferText::Done());
        } else if (transfer_->failed()) {
            finish(false, transfer_->refused() ? TransferText::Refused(transfer_->reason())
                                               : TransferText::Failed(transfer_->reason()));
        } else if (!next.isEmpty()) {
            send(next);
            timer_.start(replyWaitMs);
        }
        return;
    }
    case Phase::Idle:
        return;
    }
}

void TransferJob::onTimeout() {
    switch (phase_) {
    case Phase::Version:
        nextPort(); // no Firmata board on this port
        return;
    case Phase::Firmware:
        otherFirmware_ = true; // a Firmata board that does not say its name
        nextPort();
        return;
    // Silence in the middle of a transfer ends the job; no other port is tried.
    case Phase::Transfer:
        finish(false, TransferText::Silent());
        return;
    case Phase::Idle:
        return;
    }
}

void TransferJob::finish(bool ok, const QString& message) {
    timer_.stop();
    // Idle makes any late reply or timeout do nothing.
    phase_ = Phase::Idle;
    closePort();
    emit finished(ok, message);
}

void TransferJob::closePort() {
    timer_.stop();
    if (port_) {
        // The port is disconnected before closing, so no further readyRead reaches the job.
        // deleteLater is used because closePort can run inside the port's own readyRead handler,
        // through onReply.
        port_->disconnect(this);
        port_->close();
        port_->deleteLater();
        port_ = nullptr;
    }
}
