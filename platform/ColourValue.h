#pragma once
#include <QColor>

// Colour values are written red + 256 * green + 65536 * blue.
inline QColor ColourFromValue(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
inline int ValueFromColour(const QColor& c) {
    return c.red() + 256 * c.green() + 65536 * c.blue();
}
