/*
 * Picks one face once and hands out fonts of it at a pixel size; DrawFittedText shrinks the
 * painter's font until a text fits a rectangle's width, then restores it.
 */
#include "pictures/draw/PictureFont.h"
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

namespace {
QString Family() {
    // Computed on the first call only: the first listed face that is installed, else the system's
    // fixed-pitch face.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* name : {"IPAGothic", "Noto Sans Mono CJK JP", "Noto Sans CJK JP"})
            if (families.contains(QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}
} // namespace

QFont PictureFont(double pixelSize) {
    QFont font(Family());
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}

void DrawFittedText(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
    const QFont before = painter.font();
    QFont font = before;
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > rect.width() && width > 0) {
        // Scales by the overflow: size 12, a text 90 wide and a rectangle 60 wide give 12 * 60 /
        // 90 = 8.
        font.setPixelSize(qMax(1, int(font.pixelSize() * rect.width() / width)));
        painter.setFont(font);
    }
    painter.drawText(rect, flags | Qt::TextDontClip, text);
    painter.setFont(before);
}
