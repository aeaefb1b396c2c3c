// The flowchart's layout is the core's (core/Flowchart.h); here it is given in Qt's types.
#include "pictures/Flowchart.h"

#include "model/CoreText.h"

namespace {

// Copies the core rectangle field by field.
QRectF Rect(const core::FlowRect& r) {
    return QRectF(r.x, r.y, r.width, r.height);
}

} // namespace

double FlowTextWidth(const QString& text) {
    return core::FlowTextWidth(CoreView(text));
}

int FlowchartLayout::boxOfLine(int line) const {
    for (int b = 0; b < boxes.size(); ++b)
        if (boxes.at(b).line == line && line > 0)
            return b;
    return -1;
}

// Boxes and edges keep the core's order, so the edges' source and target indices still point into
// boxes.
FlowchartLayout layoutFlowchart(const QStringList& lines, const FlowOptions& options) {
    core::FlowchartLayout placed = core::LayoutFlowchart(CoreLines(lines), options);
    FlowchartLayout layout;
    layout.boxes.reserve(qsizetype(placed.boxes.size()));
    for (const core::FlowBox& box : placed.boxes)
        layout.boxes.append({box.kind, FromCore(box.text), box.line, Rect(box.rect)});
    layout.edges.reserve(qsizetype(placed.edges.size()));
    // Edges are taken by non-const reference so their bridges can be moved out of the core layout,
    // which is discarded on return.
    for (core::FlowEdge& edge : placed.edges) {
        QList<QPointF> points;
        points.reserve(qsizetype(edge.points.size()));
        for (const core::FlowPoint& p : edge.points)
            points.append(QPointF(p.x, p.y));
        layout.edges.append({edge.source, edge.target, edge.lane, edge.fromSide,
                             FromCore(edge.label), Rect(edge.labelRect), points, edge.connector,
                             std::move(edge.bridges)});
    }
    // The whole chart's extent, taken from the core's width and height.
    layout.size = QSizeF(placed.width, placed.height);
    return layout;
}
