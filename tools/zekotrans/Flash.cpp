#include "tools/zekotrans/Flash.h"

namespace Flash {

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
