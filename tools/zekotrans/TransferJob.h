#pragma once
#include "model/BoardProgram.h"
#include "platform/core/BoardLink.h"
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class QSerialPort;

// Finds the board among the serial ports, as the live board does (the first port whose board
// sends Firmata's version report), makes sure it runs this system's firmware, transfers the
// program and reads it back. Runs on the event loop; the window stays responsive.
class TransferJob : public QObject {
    Q_OBJECT
public:
    TransferJob(const QByteArray& image, const QStringList& ports, QObject* parent = nullptr);
    ~TransferJob() override;
    void start();

    // The serial ports a board may sit on: the named one, else the micro:bits plugged in and
    // those the live board tries.
    static QStringList CandidatePorts(const QString& named,
                                      const QString& devices = QStringLiteral("/dev"));

    // How long a board has to answer: its version after the port opens (a board restarts
    // when the port opens), its firmware name, and every step of the transfer (storing the
    // longest program in EEPROM takes the board close to two seconds).
    int versionWaitMs = 3000;
    int replyWaitMs = 5000;

signals:
    void progress(int done, int total);
    void finished(bool ok, const QString& message);

private:
    enum class Phase { Idle, Version, Firmware, Transfer };
    void tryPort();
    void nextPort();
    void onReadyRead();
    void onTimeout();
    void onReply(const BoardLink::Reply& reply);
    void send(const QByteArray& bytes);
    void finish(bool ok, const QString& message);
    void closePort();

    QByteArray image_;
    QStringList ports_;
    int portIndex_ = -1;
    QString openFailure_;        // a port that could not be opened, for the message
    bool otherFirmware_ = false; // a Firmata board answered, but not with this firmware
    QSerialPort* port_ = nullptr;
    BoardLink::Parser parser_;
    std::unique_ptr<BoardLink::Transfer> transfer_;
    Phase phase_ = Phase::Idle;
    QTimer timer_;
};

// The program file and the my-command files it calls, read from the class folder as a run reads
// them, as the board's image; refused with the message when a file cannot be read or the board
// cannot run the program.
BoardProgram CompileProgramFile(const QString& path, const QString& dataFolder);

// The texts zekotrans ends with.
namespace TransferText {
QString Done();
QString NoBoard();
QString NoBoardToFlash();
QString OtherFirmware();
QString OldFirmware();
QString CannotOpen(const QString& port, const QString& why);
QString Refused(const QString& reason);
QString Failed(const QString& reason);
QString Silent();
} // namespace TransferText
