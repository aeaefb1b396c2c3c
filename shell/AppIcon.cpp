/*
 * Paints the program icon into a transparent square image of any size. AppIcon gathers renderings
 * at six sizes into one QIcon, so each use can take the nearest size instead of scaling one
 * bitmap.
 */
#include "shell/AppIcon.h"
#include <QPainter>
#include <QPainterPath>

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 64 keeps every coordinate below on the 64 grid; at size 16 one grid unit
    // is a quarter pixel.
    p.scale(size / 64.0, size / 64.0);
    // The same shapes as resources/zeko.svg, on a 64 × 64 grid.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1a, 0x2a, 0x80));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setBrush(QColor(0x10, 0x80, 0x30));
    p.setPen(QPen(QColor(0x60, 0xe0, 0x60), 2));
    // The board is the dark green rectangle with a light green border, drawn over the blue rounded
    // tile.
    p.drawRect(QRectF(10, 14, 44, 30));
    const QColor lamps[4] = {QColor(0xff, 0x30, 0x30), QColor(0xff, 0xe0, 0x20),
                             QColor(0x40, 0xff, 0x40), QColor(0x60, 0x20, 0x20)};
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
    for (int i = 0; i < 4; ++i) {
        p.setBrush(lamps[i]);
        // The lamp centres are 9.3 units apart from x = 18, giving 18, 27.3, 36.6 and 45.9, all
        // inside the board's span of 10 to 54.
        p.drawEllipse(QPointF(18 + i * 9.3, 29), 3.6, 3.6);
    }
    // Two wires leaving the board, to the things it drives.
    p.setPen(QPen(QColor(0x40, 0xe0, 0xff), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 44), QPointF(22, 54));
    p.drawLine(QPointF(42, 44), QPointF(42, 54));
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    // Each size is painted afresh rather than scaled down from 128, so small sizes keep their own
    // antialiasing.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}
