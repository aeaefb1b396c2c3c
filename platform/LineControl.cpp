/*
 * A line widget sized to the rectangle between its points plus one pixel all round; it paints
 * parent coordinates shifted by its own position, antialiased only when slanted so straight lines
 * stay sharp.
 */
#include "platform/LineControl.h"
#include "platform/ColourValue.h"
#include <QPainter>

LineControl::LineControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LineControl::setPoints(QPoint from, QPoint to) {
    from_ = from;
    to_ = to;
    setGeometry(QRect(from, to).normalized().adjusted(-1, -1, 1, 1));
    update();
}

void LineControl::setColourValue(int colour) {
    colour_ = colour;
    update();
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, from_.x() != to_.x() && from_.y() != to_.y());
    p.setPen(QPen(ColourFromValue(colour_), 1));
    p.drawLine(from_ - pos(), to_ - pos());
}
