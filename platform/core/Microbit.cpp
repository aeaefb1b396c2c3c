/*
 * Finds micro:bits among the system's serial ports by their USB vendor and product ids, and finds
 * their flashing drives by volume name; Ports holds the matching so that it works on any given
 * port list.
 */
#include "platform/core/Microbit.h"
#include <QSerialPortInfo>
#include <QStorageInfo>

namespace Microbit {

QStringList Ports(const QList<PortIds>& ports) {
    QStringList out;
    // A port without both ids never matches, even when its vendor and product fields hold the
    // right numbers.
    for (const PortIds& p : ports)
        if (p.hasIds && p.vendor == VendorId && p.product == ProductId)
            out.append(p.location);
    return out;
}

QStringList ConnectedPorts() {
    QList<PortIds> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.systemLocation(),
                      info.hasVendorIdentifier() && info.hasProductIdentifier(),
                      info.vendorIdentifier(), info.productIdentifier()});
    return Ports(ports);
}

bool IsConnectedPort(const QString& location) {
    // The ports are listed afresh on each call.
    return ConnectedPorts().contains(location);
}

QStringList MountedDrives() {
    QStringList out;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && volume.name() == DriveName())
            out.append(volume.rootPath());
    return out;
}

} // namespace Microbit
