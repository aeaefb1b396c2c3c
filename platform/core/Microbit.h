#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The micro:bit as the I/O board: its interface chip's USB serial line, found by the chip's
// USB ids, and the drive it shows for flashing.
namespace Microbit {

// The interface chip (DAPLink) on every micro:bit, V1 and V2.
constexpr quint16 VendorId = 0x0D28;
constexpr quint16 ProductId = 0x0204;
// The firmware's serial line.
constexpr int Baud = 115200;
// The name of the drive the interface chip shows.
inline QString DriveName() {
    return QStringLiteral("MICROBIT");
}

// A serial port as the system lists it.
struct PortIds {
    QString location; // such as /dev/ttyACM0
    bool hasIds = false;
    quint16 vendor = 0, product = 0;
};

// The ports among ports that are micro:bits, in the order given.
QStringList Ports(const QList<PortIds>& ports);
// The serial ports of the micro:bits plugged in now.
QStringList ConnectedPorts();
// True when the port is one of a micro:bit plugged in now.
bool IsConnectedPort(const QString& location);
// The root folders of the mounted drives named MICROBIT.
QStringList MountedDrives();

} // namespace Microbit
