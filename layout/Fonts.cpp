/*
 * Picks the fixed-pitch Japanese face once and converts dots per inch to whole twips per pixel.
 */
#include "layout/Fonts.h"
#include <QFontDatabase>
#include <QStringList>
#include <cmath>

QString JapaneseFixedFamily() {
    // Searched on the first call only; the first listed family found wins, else the system's fixed
    // font.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* name : {"IPAGothic", "Noto Sans Mono CJK JP", "Noto Sans CJK JP"})
            if (families.contains(QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

int ScreenTwipsPerPixel(double logicalDpi) {
    // Example: 1440 / 120 gives 12; a dpi of 0 or less gives 15.
    return logicalDpi > 0 ? int(std::lround(1440.0 / logicalDpi)) : 15;
}
