// The places of the flowchart: the column's boxes, the lanes of the arrows that leave it, their
// corner points and labels.
#include "core/Flowchart.h"

#include <algorithm>
#include <cstdlib>

namespace core {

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
        if (!edge.fromSide && !edge.label.empty())
            w = std::max(w, 2 * (FlowTextWidth(edge.label) + 0.8 * FlowEm));
    return w;
}

void SizeBoxes(FlowchartLayout& layout, double columnWidth) {
    double y = Margin;
    for (FlowBox& box : layout.boxes) {
        double width = columnWidth;
        double height = BoxHeight;
        if (box.kind == BoxKind::Terminal)
            width = std::min(columnWidth, FlowTextWidth(box.text) + 4 * FlowEm);
        else if (box.kind == BoxKind::Decision)
            height = DecisionHeight;
        else if (box.kind == BoxKind::Connector)
            width = height = ConnectorSize;
        box.rect = {-width / 2, y, width, height}; // centred on x = 0 for now
        y += height + Gap;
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
    const FlowRect& r = layout.boxes[size_t(edge.source)].rect;
    return edge.fromSide ? r.center().y : r.bottom() + Gap / 3;
}

double EntryY(const FlowchartLayout& layout, const FlowEdge& edge) {
    return layout.boxes[size_t(edge.target)].rect.top() - Gap / 3;
}

// Shortest first, each in the lane nearest the column that no overlapping span holds: a loop
// inside another gets the inner lane.
int AssignLanes(FlowchartLayout& layout, bool back) {
    std::vector<Span> spans;
    for (int e = 0; e < int(layout.edges.size()); ++e) {
        const FlowEdge& edge = layout.edges[size_t(e)];
        if (Straight(edge) || (edge.target <= edge.source) != back)
            continue;
        const double a = ExitY(layout, edge);
        const double b = EntryY(layout, edge);
        spans.push_back({e, std::min(a, b), std::max(a, b)});
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& x, const Span& y) { return x.to - x.from < y.to - y.from; });
    std::vector<std::vector<Span>> lanes;
    for (const Span& s : spans) {
        size_t k = 0;
        for (; k < lanes.size(); ++k) {
            const bool free = std::none_of(lanes[k].begin(), lanes[k].end(), [&](const Span& o) {
                return s.from <= o.to + 1 && o.from <= s.to + 1;
            });
            if (free)
                break;
        }
        if (k == lanes.size())
            lanes.emplace_back();
        lanes[k].push_back(s);
        layout.edges[size_t(s.edge)].lane = back ? -int(k + 1) : int(k + 1);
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
    const FlowRect& source = layout.boxes[size_t(edge.source)].rect;
    const FlowRect& target = layout.boxes[size_t(edge.target)].rect;
    const double labelWidth = FlowTextWidth(edge.label);
    if (Straight(edge)) {
        edge.points = {{cx, source.bottom()}, {cx, target.top()}};
        if (!edge.label.empty())
            edge.labelRect = {cx + 4, source.bottom() + 1, labelWidth, LabelHeight};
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
        edge.labelRect = {x, exitY - LabelHeight - 1, labelWidth, LabelHeight};
    } else {
        edge.points = {{cx, source.bottom()}, {cx, exitY}};
        // The label stands on the side the arrow does not turn to.
        if (!edge.label.empty())
            edge.labelRect = {left ? cx + 4 : cx - 4 - labelWidth, source.bottom() + 1, labelWidth,
                              LabelHeight};
    }
    edge.points.push_back({laneX, exitY});
    edge.points.push_back({laneX, entryY});
    edge.points.push_back({cx, entryY});
    edge.points.push_back({cx, target.top()});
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
        box.rect.x += cx;
    for (FlowEdge& edge : layout.edges)
        Route(layout, edge, cx, w, gapLeft, gapRight);
    const double bottom = layout.boxes.empty() ? 0 : layout.boxes.back().rect.bottom();
    layout.width = cx + w / 2 + extentRight + Margin;
    layout.height = bottom + Margin;
}

} // namespace core
