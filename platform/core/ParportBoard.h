#pragma once
#include "platform/core/IoBoard.h"
#include <QString>

// The printer port of a Linux machine through ppdev (/dev/parportN): the output word goes to
// the data register, the input is read from the status register. The port is claimed once for
// the life of the object.
class ParportBoard : public IoBoard {
public:
    explicit ParportBoard(const QString& device);
    ~ParportBoard() override;
    ParportBoard(const ParportBoard&) = delete;
    ParportBoard& operator=(const ParportBoard&) = delete;

    // False when the device could not be opened or claimed; then the calls do nothing.
    bool isOpen() const { return fd_ >= 0; }
    // Why opening failed, in the system's words (empty when open).
    QString error() const { return error_; }
    QString device() const { return device_; }

    // Data register: the output port 888 (PC/AT) or 64 (PC-98); other ports are ignored.
    void OutputWord(quint16 port, quint16 value) override;
    // Status register: the input port 889 or 66; other ports read 0.
    quint16 InputWord(quint16 port) override;

private:
    QString device_;
    QString error_;
    int fd_ = -1;
};
