#include "layout/BoardPicture.h"
#include <QPainter>

QPixmap BoardPicture() {
    QPixmap pix(30, 153);
    pix.fill(QColor(0, 96, 48));
    QPainter p(&pix);
    p.setPen(QColor(0, 48, 24));
    p.drawRect(0, 0, 29, 152);
    // Eight pins; the first wire of the normal size ends 18 pixels below the board's top.
    for (int i = 0; i < 8; ++i) {
        const int y = 18 + 16 * i;
        p.fillRect(0, y - 2, 8, 5, QColor(220, 200, 120));
        p.fillRect(10, y - 1, 3, 3, QColor(160, 160, 160));
    }
    // A chip and the connector to the computer.
    p.fillRect(14, 40, 12, 60, QColor(30, 30, 30));
    for (int y = 44; y < 98; y += 6) {
        p.fillRect(12, y, 2, 2, QColor(200, 200, 200));
        p.fillRect(26, y, 2, 2, QColor(200, 200, 200));
    }
    p.fillRect(18, 134, 10, 16, QColor(90, 90, 110));
    return pix;
}
