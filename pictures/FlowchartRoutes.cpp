#include "pictures/FlowchartRoutes.h"
#include "pictures/Flowchart.h"
#include <algorithm>

namespace {

constexpr double Margin = 10;
constexpr double Gap = 3.2 * FlowEm; // between two boxes: the foot stub, labels, the entries
constexpr double LaneGap = 1.2 * FlowEm;
constexpr double LabelHeight = 1.2 * FlowEm;
constexpr double BoxHeight = 2.4 * FlowEm;
constexpr double DecisionHeight = 4.0 * FlowEm;
constexpr double ConnectorSize = 1.4 * FlowEm;

// The column's width: every text fits its box, a diamond's text fits inside the diamond, and a
// label at the foot of a diamond fits beside its arrow.
double ColumnWidth(const FlowchartLayout& layout) {
    double w = 9 * FlowEm;
    for (const FlowBox& box : layout.boxes) {
        const double text = FlowTextWidth(box.text);
        switch (box.kind) {
        case BoxKind::Process:
            w = std::max(w, text + 2.4 * FlowEm);
            break;
        case BoxKind::Predefined:
            w = std::max(w, text + 3.6 * FlowEm);
            break;
        case BoxKind::Decision:
            // A text of height h and width t fits a diamond W x H when t/W + h/H <= 1.
            w = std::max(w, text / (1.0 - LabelHeight / DecisionHeight) + FlowEm);
            break;
        default:
            break;
        }
    }
    for (const FlowEdge& edge : layout.edges)
        if (!edge.fromSide && !edge.label.isEmpty())
            w = std::max(w, 2 * (FlowTextWidth(edge.label) + 0.8 * FlowEm));
    return w;
}

void SizeBoxes(FlowchartLayout& layout, double columnWidth) {
    double y = Margin;
    for (FlowBox& box : layout.boxes) {
        QSizeF size(columnWidth, BoxHeight);
        if (box.kind == BoxKind::Terminal)
            size.setWidth(std::min(columnWidth, FlowTextWidth(box.text) + 4 * FlowEm));
        else if (box.kind == BoxKind::Decision)
            size.setHeight(DecisionHeight);
        else if (box.kind == BoxKind::Connector)
            size = {ConnectorSize, ConnectorSize};
        box.rect = QRectF(QPointF(-size.width() / 2, y), size); // centred on x = 0 for now
        y += size.height() + Gap;
    }
}

bool Straight(const FlowEdge& edge) {
    return edge.lane == 0 && !edge.fromSide && edge.target == edge.source + 1;
}

// Where an edge leaves the column and where it comes back, top to bottom.
struct Span {
    int edge;
    double from, to;
};

double ExitY(const FlowchartLayout& layout, const FlowEdge& edge) {
    const QRectF& r = layout.boxes.at(edge.source).rect;
    return edge.fromSide ? r.center().y() : r.bottom() + Gap / 3;
}

double EntryY(const FlowchartLayout& layout, const FlowEdge& edge) {
    return layout.boxes.at(edge.target).rect.top() - Gap / 3;
}

// Shortest first, each in the lane nearest the column that no overlapping span holds: a loop
// inside another gets the inner lane.
int AssignLanes(FlowchartLayout& layout, bool back) {
    QList<Span> spans;
    for (int e = 0; e < layout.edges.size(); ++e) {
        const FlowEdge& edge = layout.edges.at(e);
        if (Straight(edge) || (edge.target <= edge.source) != back)
            continue;
        const double a = ExitY(layout, edge);
        const double b = EntryY(layout, edge);
        spans.append({e, std::min(a, b), std::max(a, b)});
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& x, const Span& y) { return x.to - x.from < y.to - y.from; });
    QList<QList<Span>> lanes;
    for (const Span& s : spans) {
        int k = 0;
        for (; k < lanes.size(); ++k) {
            const bool free = std::none_of(lanes[k].begin(), lanes[k].end(), [&](const Span& o) {
                return s.from <= o.to + 1 && o.from <= s.to + 1;
            });
            if (free)
                break;
        }
        if (k == lanes.size())
            lanes.append(QList<Span>());
        lanes[k].append(s);
        layout.edges[s.edge].lane = back ? -(k + 1) : k + 1;
    }
    return int(lanes.size());
}

// Room between the column and its first lane: the widest label of a corner exit on that side.
double SideGap(const FlowchartLayout& layout, bool left) {
    double w = LaneGap;
    for (const FlowEdge& edge : layout.edges)
        if (edge.fromSide && (edge.lane < 0) == left)
            w = std::max(w, FlowTextWidth(edge.label) + 0.8 * FlowEm);
    return w;
}

void Route(FlowchartLayout& layout, FlowEdge& edge, double cx, double columnWidth, double gapLeft,
           double gapRight) {
    const QRectF& source = layout.boxes.at(edge.source).rect;
    const QRectF& target = layout.boxes.at(edge.target).rect;
    const double labelWidth = FlowTextWidth(edge.label);
    if (Straight(edge)) {
        edge.points = {{cx, source.bottom()}, {cx, target.top()}};
        if (!edge.label.isEmpty())
            edge.labelRect = QRectF(cx + 4, source.bottom() + 1, labelWidth, LabelHeight);
        return;
    }
    const bool left = edge.lane < 0;
    const int k = std::abs(edge.lane);
    const double laneX = left ? cx - columnWidth / 2 - gapLeft - (k - 1) * LaneGap
                              : cx + columnWidth / 2 + gapRight + (k - 1) * LaneGap;
    const double exitY = ExitY(layout, edge);
    const double entryY = EntryY(layout, edge);
    if (edge.fromSide) {
        const double cornerX = left ? source.left() : source.right();
        edge.points = {{cornerX, exitY}};
        const double x = left ? cornerX - 4 - labelWidth : cornerX + 4;
        edge.labelRect = QRectF(x, exitY - LabelHeight - 1, labelWidth, LabelHeight);
    } else {
        edge.points = {{cx, source.bottom()}, {cx, exitY}};
        // The label stands on the side the arrow does not turn to.
        if (!edge.label.isEmpty())
            edge.labelRect = QRectF(left ? cx + 4 : cx - 4 - labelWidth, source.bottom() + 1,
                                    labelWidth, LabelHeight);
    }
    edge.points.append({laneX, exitY});
    edge.points.append({laneX, entryY});
    edge.points.append({cx, entryY});
    edge.points.append({cx, target.top()});
}

} // namespace

void PlaceFlowchart(FlowchartLayout& layout) {
    const double w = ColumnWidth(layout);
    SizeBoxes(layout, w);
    const int lanesLeft = AssignLanes(layout, true);
    const int lanesRight = AssignLanes(layout, false);
    const double gapLeft = SideGap(layout, true);
    const double gapRight = SideGap(layout, false);
    const double extentLeft = lanesLeft > 0 ? gapLeft + (lanesLeft - 1) * LaneGap : 0;
    const double extentRight = lanesRight > 0 ? gapRight + (lanesRight - 1) * LaneGap : 0;
    const double cx = Margin + extentLeft + w / 2;
    for (FlowBox& box : layout.boxes)
        box.rect.translate(cx, 0);
    for (FlowEdge& edge : layout.edges)
        Route(layout, edge, cx, w, gapLeft, gapRight);
    const double bottom = layout.boxes.isEmpty() ? 0 : layout.boxes.last().rect.bottom();
    layout.size = QSizeF(cx + w / 2 + extentRight + Margin, bottom + Margin);
}
