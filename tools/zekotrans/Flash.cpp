#include "tools/zekotrans/Flash.h"

#include "platform/core/InstalledFiles.h"

namespace Flash {

QString FirmwareHex(const QString& programFolder) {
    return ::FirmwareHex(programFolder);
}

QStringList AvrdudeArguments(const QString& port, const QString& hex) {
    // The Uno's bootloader speaks the STK500 protocol at 115200 baud; -D leaves the
    // bootloader's own erase to it.
    return {QStringLiteral("-p"),
            QStringLiteral("atmega328p"),
            QStringLiteral("-c"),
            QStringLiteral("arduino"),
            QStringLiteral("-P"),
            port,
            QStringLiteral("-b"),
            QStringLiteral("115200"),
            QStringLiteral("-D"),
            QStringLiteral("-U"),
            QStringLiteral("flash:w:") + hex + QStringLiteral(":i")};
}

} // namespace Flash
