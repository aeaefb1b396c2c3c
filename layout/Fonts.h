#pragma once
#include <QString>

// The fixed-pitch Japanese face of the windows: IPAGothic keeps the classic cell widths, so the
// box-drawing connectors line up; Noto Sans Mono CJK JP stands in.
QString JapaneseFixedFamily();
// Font size in points for a routine's font number F: Int(tx * F / 15).
inline int LayoutFontPoints(int twipsPerPixel, int f) {
    return twipsPerPixel * f / 15;
}
// The screen's twips per pixel as a whole number (15 at 96 dots per inch, 12 at 120).
int ScreenTwipsPerPixel(double logicalDpi);
