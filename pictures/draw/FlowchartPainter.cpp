#include "pictures/draw/FlowchartPainter.h"
#include "pictures/Flowchart.h"
#include "pictures/draw/PictureFont.h"
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

constexpr double Pen = 0.12 * FlowEm;
constexpr double HeadLength = 0.7 * FlowEm;
constexpr double HeadWidth = 0.45 * FlowEm;

void PaintBox(QPainter& painter, const FlowBox& box, const QColor& fill) {
    const QRectF& r = box.rect;
    painter.setBrush(fill);
    switch (box.kind) {
    case BoxKind::Terminal:
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        break;
    case BoxKind::Process:
        painter.drawRect(r);
        break;
    case BoxKind::Decision:
        painter.drawPolygon(QPolygonF{{r.center().x(), r.top()},
                                      {r.right(), r.center().y()},
                                      {r.center().x(), r.bottom()},
                                      {r.left(), r.center().y()}});
        break;
    case BoxKind::Predefined: {
        painter.drawRect(r);
        const double side = 0.6 * FlowEm;
        painter.drawLine(QLineF(r.left() + side, r.top(), r.left() + side, r.bottom()));
        painter.drawLine(QLineF(r.right() - side, r.top(), r.right() - side, r.bottom()));
        break;
    }
    case BoxKind::Connector:
        painter.drawEllipse(r);
        break;
    }
    if (box.text.isEmpty())
        return;
    // The room the text has inside its symbol.
    QRectF room = r.adjusted(0.6 * FlowEm, 0, -0.6 * FlowEm, 0);
    if (box.kind == BoxKind::Predefined)
        room = r.adjusted(1.2 * FlowEm, 0, -1.2 * FlowEm, 0);
    else if (box.kind == BoxKind::Decision)
        room = QRectF(0, 0, r.width() * (1.0 - 1.2 * FlowEm / r.height()), r.height())
                   .translated(r.center().x() - r.width() * (1.0 - 1.2 * FlowEm / r.height()) / 2,
                               r.top());
    painter.setPen(QPen(fill.lightness() < 128 ? Qt::white : Qt::black));
    DrawFittedText(painter, room, Qt::AlignCenter, box.text);
    painter.setPen(QPen(Qt::black, Pen));
}

void PaintEdge(QPainter& painter, const FlowEdge& edge) {
    if (edge.points.size() < 2)
        return;
    painter.setBrush(Qt::NoBrush);
    // The line stops where the head begins, so that the head's point stays sharp.
    QPolygonF line(edge.points);
    const QPointF tip = line.last();
    const QLineF last(line.at(line.size() - 2), tip);
    const QPointF unit = last.length() > 0 ? (tip - last.p1()) / last.length() : QPointF(0, 1);
    line.last() = tip - unit * HeadLength * 0.8;
    painter.drawPolyline(line);
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = tip - unit * HeadLength;
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF{tip, base + normal * HeadWidth, base - normal * HeadWidth});
    if (!edge.label.isEmpty())
        DrawFittedText(painter, edge.labelRect, Qt::AlignLeft | Qt::AlignVCenter, edge.label);
}

} // namespace

void PaintFlowchart(QPainter& painter, const FlowchartLayout& layout, int running,
                    const QColor& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(PictureFont(FlowEm));
    painter.setPen(QPen(Qt::black, Pen, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    for (const FlowEdge& edge : layout.edges)
        PaintEdge(painter, edge);
    painter.setFont(PictureFont(FlowEm));
    for (int b = 0; b < layout.boxes.size(); ++b)
        PaintBox(painter, layout.boxes.at(b), b == running && fill.isValid() ? fill : Qt::white);
    painter.restore();
}
