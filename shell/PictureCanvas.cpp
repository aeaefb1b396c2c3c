#include "shell/PictureCanvas.h"
#include <QPainter>

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void PictureCanvas::paintEvent(QPaintEvent*) {
    if (!paint)
        return;
    QPainter painter(this);
    paint(painter);
}
