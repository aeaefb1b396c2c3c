#include "shell/PictureCanvas.h"
#include <QPaintEvent>
#include <QPainter>

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void PictureCanvas::paintEvent(QPaintEvent* event) {
    if (!paint)
        return;
    QPainter painter(this);
    // A picture may be long: it draws only the part that is shown.
    painter.setClipRect(event->rect());
    paint(painter);
}
