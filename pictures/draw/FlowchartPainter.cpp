/*
 * Draws a laid-out flowchart with QPainter. PaintFlowchart sets antialiasing, the font and a
 * flat-capped black pen, paints every arrow first and every box after, so a box's fill covers the
 * arrow ends beneath it. Each arrow goes through PaintEdge, which either draws its whole polyline
 * with a head, or, for a numbered connector, splits it into a lead into one circle and an arrow
 * out of another. Both parts pass through BridgedLine, so their level runs hop over bridges.
 */
#include "pictures/draw/FlowchartPainter.h"
#include "pictures/Flowchart.h"
#include "pictures/draw/PictureFont.h"
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <vector>

namespace {

// Line width of every outline and arrow; PaintBox sets it again after drawing text in another
// colour.
constexpr double Pen = 0.12 * FlowEm;
// The head's length along the arrow, and half its width across it: the base is 2 × HeadWidth wide.
constexpr double HeadLength = 0.7 * FlowEm;
constexpr double HeadWidth = 0.45 * FlowEm;

// Fills and outlines the symbol with the current pen, then fits the text into a room narrower than
// the symbol.
void PaintBox(QPainter& painter, const FlowBox& box, const QColor& fill) {
    const QRectF& r = box.rect;
    painter.setBrush(fill);
    switch (box.kind) {
    case BoxKind::Terminal:
        // Radii of half the height round both ends into full semicircles.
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
        // Two inner rules 0.6 em in from each side; the text room further down starts past them,
        // at 1.2 em.
        painter.drawLine(QLineF(r.left() + side, r.top(), r.left() + side, r.bottom()));
        painter.drawLine(QLineF(r.right() - side, r.top(), r.right() - side, r.bottom()));
        break;
    }
    case BoxKind::Connector:
        painter.drawEllipse(r);
        break;
    case BoxKind::LoopStart:
    case BoxKind::LoopEnd: {
        // The loop-limit pair: the start's upper corners cut, the end's lower ones.
        const double cut = 0.6 * FlowEm;
        const double top = box.kind == BoxKind::LoopStart ? cut : 0;
        const double bottom = box.kind == BoxKind::LoopEnd ? cut : 0;
        painter.drawPolygon(QPolygonF{{r.left() + top, r.top()},
                                      {r.right() - top, r.top()},
                                      {r.right(), r.top() + top},
                                      {r.right(), r.bottom() - bottom},
                                      {r.right() - bottom, r.bottom()},
                                      {r.left() + bottom, r.bottom()},
                                      {r.left(), r.bottom() - bottom},
                                      {r.left(), r.top() + top}});
        break;
    }
    }
    if (box.text.isEmpty())
        return;
    // The room the text has inside its symbol.
    QRectF room = r.adjusted(0.6 * FlowEm, 0, -0.6 * FlowEm, 0);
    if (box.kind == BoxKind::Predefined)
        room = r.adjusted(1.2 * FlowEm, 0, -1.2 * FlowEm, 0);
    else if (box.kind == BoxKind::Decision) {
        // A line of text fits a diamond W x H where it is no wider than W (1 - h / H).
        const double w = r.width() * (1.0 - 1.2 * FlowEm / r.height());
        room = QRectF(r.center().x() - w / 2, r.top(), w, r.height());
    }
    // White text on a dark fill (lightness under 128), black otherwise, so the running box stays
    // readable.
    painter.setPen(QPen(fill.lightness() < 128 ? Qt::white : Qt::black));
    DrawFittedText(painter, room, Qt::AlignCenter, box.text);
    // Puts back the outline pen, since the text colour replaced it.
    painter.setPen(QPen(Qt::black, Pen));
}

// Radius of the half circle drawn at a bridge; a bridge within this distance of either end of a
// run gets no hop.
constexpr double HopRadius = 0.4 * FlowEm;

// The line through the points, hopping over every bridge that falls on one of its level runs.
QPainterPath BridgedLine(const QPolygonF& line, const std::vector<FlowBridge>& bridges) {
    // Only level segments are searched. A bridge counts when its y equals the run's y exactly and
    // its x lies more than HopRadius inside both ends.
    QPainterPath path(line.first());
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1);
        const QPointF b = line.at(i);
        if (a.y() == b.y() && !bridges.empty()) {
            const double dir = b.x() > a.x() ? 1 : -1;
            std::vector<double> hops;
            for (const FlowBridge& bridge : bridges)
                if (bridge.y == a.y() && (bridge.x - a.x()) * dir > HopRadius &&
                    (b.x() - bridge.x) * dir > HopRadius)
                    hops.push_back(bridge.x);
            // Hops follow the direction of travel: a run from x = 0 to 100 with bridges at 60 and
            // 30 hops at 30, then 60; the same run drawn leftwards hops at 60, then 30.
            std::sort(hops.begin(), hops.end(),
                      [dir](double p, double q) { return (p - q) * dir < 0; });
            for (double x : hops) {
                path.lineTo(x - dir * HopRadius, a.y());
                const QRectF round(x - HopRadius, a.y() - HopRadius, 2 * HopRadius, 2 * HopRadius);
                // Either way the half circle passes above the run (smaller y) and ends HopRadius
                // past the bridge, where the next hop or the line to b goes on.
                path.arcTo(round, dir > 0 ? 180 : 0, dir > 0 ? -180 : 180);
            }
        }
        path.lineTo(b);
    }
    return path;
}

// A line whose last point carries the head.
void PaintArrow(QPainter& painter, QPolygonF line, const std::vector<FlowBridge>& bridges = {}) {
    // No brush while stroking, so the path is not filled.
    painter.setBrush(Qt::NoBrush);
    // The line stops where the head begins, so that the head's point stays sharp.
    const QPointF tip = line.last();
    const QLineF last(line.at(line.size() - 2), tip);
    // A zero-length last segment would divide by zero; the head then points straight down.
    const QPointF unit = last.length() > 0 ? (tip - last.p1()) / last.length() : QPointF(0, 1);
    // The line ends 0.2 of a head length inside the filled triangle, so no gap shows between line
    // and head.
    line.last() = tip - unit * HeadLength * 0.8;
    painter.drawPath(BridgedLine(line, bridges));
    const QPointF normal(-unit.y(), unit.x());
    // The base lies a full HeadLength behind the tip, its corners HeadWidth either side along the
    // normal.
    const QPointF base = tip - unit * HeadLength;
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF{tip, base + normal * HeadWidth, base - normal * HeadWidth});
}

// A small circle with the connector's number.
void PaintConnector(QPainter& painter, const QPointF& centre, int number) {
    const QRectF r(centre - QPointF(FlowConnectorRadius, FlowConnectorRadius),
                   QSizeF(2 * FlowConnectorRadius, 2 * FlowConnectorRadius));
    // The white fill hides whatever line runs under the circle.
    painter.setBrush(Qt::white);
    painter.drawEllipse(r);
    DrawFittedText(painter, r.adjusted(1, 0, -1, 0), Qt::AlignCenter, QString::number(number));
}

// The lead from a point to a circle's rim, on a horizontal line.
QPointF Rim(const QPointF& from, const QPointF& centre) {
    // Only the side is chosen: the rim point is left of the centre when from lies left of it,
    // right otherwise.
    return centre + QPointF(from.x() < centre.x() ? -FlowConnectorRadius : FlowConnectorRadius, 0);
}

void PaintEdge(QPainter& painter, const FlowEdge& edge) {
    if (edge.points.size() < 2)
        return;
    // Route gives a lane edge 6 points from a box's foot or 5 from a side corner, so out is 2 or
    // 1: points[out] is where the flow turns into the lane, points[out + 1] where it leaves. For 6
    // points the lead is points 0–2 and the arrow back points 3–5.
    if (edge.connector > 0 && edge.points.size() >= 5) {
        // The lane's run (the last segment but two) is left out: the flow leaves into one
        // circle and comes back out of the other with the same number.
        const qsizetype out = edge.points.size() - 4;
        QPolygonF lead(edge.points.mid(0, out + 1));
        // The lead stops at the near rim and the arrow back starts at the other circle's rim, so
        // neither line crosses a number.
        lead.last() = Rim(lead.at(lead.size() - 2), lead.last());
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(BridgedLine(lead, edge.bridges));
        QPolygonF back(edge.points.mid(out + 1));
        back.first() = Rim(back.at(1), back.first());
        PaintArrow(painter, back, edge.bridges);
        // Circles come after the lines so their fill sits over the line ends.
        PaintConnector(painter, edge.points.at(out), edge.connector);
        PaintConnector(painter, edge.points.at(out + 1), edge.connector);
    } else {
        PaintArrow(painter, QPolygonF(edge.points), edge.bridges);
    }
    if (!edge.label.isEmpty())
        DrawFittedText(painter, edge.labelRect, Qt::AlignLeft | Qt::AlignVCenter, edge.label);
}

} // namespace

void PaintFlowchart(QPainter& painter, const FlowchartLayout& layout, int running,
                    const QColor& fill, const QRectF& visible) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(PictureFont(FlowEm));
    painter.setPen(QPen(Qt::black, Pen, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // A null visible shows everything; otherwise each rectangle is grown by one em first, so a
    // hop, head or stroke just outside still gets drawn.
    const auto shown = [&visible](const QRectF& r) {
        return visible.isNull() || r.adjusted(-FlowEm, -FlowEm, FlowEm, FlowEm).intersects(visible);
    };
    for (const FlowEdge& edge : layout.edges) {
        // A connector's two ends lie far apart, with nothing drawn between them.
        const qsizetype out = edge.connector > 0 ? edge.points.size() - 4 : edge.points.size();
        // For a connector each end is tested apart, since one bounding box would span the whole
        // gap between them; for any other edge out is the point count and a single test covers the
        // line and its label.
        const bool near =
            shown(QPolygonF(edge.points.mid(0, out + 1)).boundingRect() | edge.labelRect) ||
            (out < edge.points.size() && shown(QPolygonF(edge.points.mid(out + 1)).boundingRect()));
        if (near)
            PaintEdge(painter, edge);
    }
    painter.setFont(PictureFont(FlowEm));
    for (int b = 0; b < layout.boxes.size(); ++b)
        if (shown(layout.boxes.at(b).rect))
            PaintBox(painter, layout.boxes.at(b),
                     b == running && fill.isValid() ? fill : Qt::white);
    painter.restore();
}
