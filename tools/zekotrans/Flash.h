#pragma once
#include <QString>
#include <QStringList>

// Writing the board's firmware with avrdude, through the Uno's bootloader.
namespace Flash {

// avrdude's arguments, one list entry each: nothing passes through a shell.
QStringList AvrdudeArguments(const QString& port, const QString& hex);

} // namespace Flash
