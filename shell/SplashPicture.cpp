/*
 * Paints the splash picture on a 320×240 image in a fixed order. The order is dark blue ground,
 * frame, board with lamps, title, program hint, and a raised grey panel. The image is then turned
 * into an 8-bit indexed image on the sixteen-colour palette. Each colour the drawing sets is one
 * of the palette's entries. Antialiasing is off for shapes and for text, so the conversion meets
 * no in-between shades.
 */
#include "shell/SplashPicture.h"
#include <QFont>
#include <QPainter>

// Index order matters: the conversion at the end stores each pixel as a position in this list.
QVector<QRgb> SixteenColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

namespace {
QFont pictureFont(int pixels, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"),
                   QStringLiteral("Noto Sans CJK JP")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    // Hard edges: the picture has sixteen colours and no room for grey fringes.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

void drawBoard(QPainter& p) {
    const QColor green(0, 128, 0), lime(0, 255, 0), dark(0, 0, 0), silver(192, 192, 192);
    p.setPen(lime);
    p.setBrush(green);
    p.drawRect(10, 12, 46, 214);
    // A chip in the middle of the board, its legs towards the lamps.
    p.setPen(silver);
    p.setBrush(dark);
    p.drawRect(38, 90, 12, 56);
    // Eight lamps sit 25 pixels apart, from y 28 to 203. i % 3 != 1 leaves lamps 1, 4 and 7 dark.
    // Each leg ends on the chip at 92 + 7i, which is 92 to 141, inside its 90 to 146.
    for (int i = 0; i < 8; ++i) {
        const int y = 28 + i * 25;
        const bool lit = i % 3 != 1;
        p.setPen(silver);
        p.drawLine(24, y, 38, 92 + i * 7);
        p.setPen(lit ? QColor(255, 255, 0) : silver);
        p.setBrush(lit ? QColor(255, 0, 0) : QColor(128, 0, 0));
        p.drawEllipse(QPoint(22, y), 7, 7);
        // The wire from each output to the outside world.
        p.setPen(QColor(0, 255, 255));
        p.drawLine(56, y, 64, y);
    }
}

void drawTitle(QPainter& p) {
    p.setFont(pictureFont(60, true));
    const QRect title(72, 28, 240, 70);
    p.setPen(QColor(0, 0, 0));
    // The black copy is drawn first, four pixels down and right, so the yellow title lies over it
    // as a shadow.
    p.drawText(title.translated(4, 4), Qt::AlignCenter, QStringLiteral("ゼコ君"));
    p.setPen(QColor(255, 255, 0));
    p.drawText(title, Qt::AlignCenter, QStringLiteral("ゼコ君"));
    p.setFont(pictureFont(13, true));
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRect(72, 100, 240, 18), Qt::AlignCenter,
               QStringLiteral("つくって うごかす せいぎょ"));
}

void drawCreditPanel(QPainter& p) {
    const QRect panel(64, 160, 248, 68);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(panel);
    // A raised edge: light above and left, dark below and right.
    p.setPen(QColor(255, 255, 255));
    p.drawLine(panel.topLeft(), panel.topRight());
    p.drawLine(panel.topLeft(), panel.bottomLeft());
    p.setPen(QColor(128, 128, 128));
    p.drawLine(panel.bottomLeft(), panel.bottomRight());
    p.drawLine(panel.topRight(), panel.bottomRight());
}

void drawProgramHint(QPainter& p) {
    // Three little program rows joined by a jump connector, as the program view draws them.
    p.setPen(QColor(0, 255, 255));
    p.drawLine(76, 126, 76, 150);
    p.drawLine(76, 126, 82, 126);
    p.drawLine(76, 150, 82, 150);
    p.setBrush(QColor(0, 128, 128));
    // Rows start at y 122, 134 and 146, each 7 high, and shrink from 60 to 32 pixels wide.
    for (int i = 0; i < 3; ++i)
        p.drawRect(86, 122 + i * 12, 60 - i * 14, 7);
}
} // namespace

QImage SplashPicture() {
    QImage canvas(320, 240, QImage::Format_RGB32);
    canvas.fill(QColor(0, 0, 128));
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(0, 128, 128));
        p.setBrush(Qt::NoBrush);
        // With a one-pixel pen the outline covers width + 1 pixels, so 319 × 239 frames the
        // image's outermost pixels exactly.
        p.drawRect(0, 0, 319, 239);
        drawBoard(p);
        drawTitle(p);
        drawProgramHint(p);
        // The panel spans y 160 to 228, below the hint's last row, which ends at 153.
        drawCreditPanel(p);
    }
    // Each pixel maps to its nearest palette entry with no dither pattern. Because every drawn
    // colour is already an entry, the picture keeps its colours unchanged.
    return canvas.convertToFormat(QImage::Format_Indexed8, SixteenColours(),
                                  Qt::ThresholdDither | Qt::AvoidDither);
}
