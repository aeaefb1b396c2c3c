// The places of the flowchart: the column's boxes, the lanes of the arrows that leave it, their
// corner points and labels.
#include "core/Flowchart.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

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
        case BoxKind::LoopStart:
        case BoxKind::LoopEnd:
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
    // A longer text is drawn smaller in its box: one line of 256 characters cannot widen the
    // picture past reading.
    return std::min(w, FlowMaxColumnWidth);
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

// The spans one lane holds, by where they begin; they never overlap, so only the one beginning
// last before a new span ends can meet it.
using Lane = std::map<double, double>;

bool LaneFree(const Lane& lane, const Span& s) {
    auto next = lane.upper_bound(s.to + 1);
    if (next == lane.begin())
        return true;
    --next;
    return next->second + 1 < s.from;
}

// Shortest first, each in the lane nearest the column that no overlapping span holds: a loop
// inside another gets the inner lane. A jump that finds none of the MaxLanes free goes by a
// pair of numbered connectors instead, so a long program costs a few lookups per jump.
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
    std::vector<Lane> lanes;
    for (const Span& s : spans) {
        size_t k = 0;
        while (k < lanes.size() && !LaneFree(lanes[k], s))
            ++k;
        if (k == size_t(FlowMaxLanes)) {
            layout.edges[size_t(s.edge)].lane = back ? -(FlowMaxLanes + 1) : FlowMaxLanes + 1;
            continue; // numbered below, top to bottom
        }
        if (k == lanes.size())
            lanes.emplace_back();
        lanes[k].emplace(s.from, s.to);
        layout.edges[size_t(s.edge)].lane = back ? -int(k + 1) : int(k + 1);
    }
    return int(lanes.size());
}

// The connectors are numbered by their target, top to bottom: every jump to one box carries
// the same number, as a textbook draws it.
void NumberConnectors(FlowchartLayout& layout) {
    std::vector<int> numberOf(layout.boxes.size(), 0);
    std::vector<int> order;
    for (int e = 0; e < int(layout.edges.size()); ++e)
        if (std::abs(layout.edges[size_t(e)].lane) > FlowMaxLanes)
            order.push_back(e);
    std::stable_sort(order.begin(), order.end(), [&layout](int a, int b) {
        return layout.edges[size_t(a)].target < layout.edges[size_t(b)].target;
    });
    int next = 0;
    for (int e : order) {
        int& number = numberOf[size_t(layout.edges[size_t(e)].target)];
        if (number == 0)
            number = ++next;
        layout.edges[size_t(e)].connector = number;
    }
}

// Room between the column and its first lane: the widest label of a corner exit on that side.
double SideGap(const FlowchartLayout& layout, bool left) {
    double w = LaneGap;
    for (const FlowEdge& edge : layout.edges)
        if (edge.fromSide && (edge.lane < 0) == left)
            w = std::max(w, FlowTextWidth(edge.label) + 0.8 * FlowEm);
    return w;
}

// What lies beside the column on one side: the room before the first lane, the lanes in use,
// and whether connectors stand beyond them.
struct Side {
    double gap = LaneGap;
    int lanes = 0;
    bool connectors = false;
    // The lane's x from the column's edge; a connector stands one lane beyond the last.
    double offset(int k) const {
        return gap + (std::min(k, lanes + 1) - 1) * LaneGap + (k > lanes ? FlowConnectorRadius : 0);
    }
    double extent() const {
        if (connectors)
            return offset(lanes + 1) + FlowConnectorRadius;
        return lanes > 0 ? offset(lanes) : 0;
    }
};

void Route(FlowchartLayout& layout, FlowEdge& edge, double cx, double columnWidth,
           const Side& leftSide, const Side& rightSide) {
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
    const double laneX = left ? cx - columnWidth / 2 - leftSide.offset(k)
                              : cx + columnWidth / 2 + rightSide.offset(k);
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

// Every level run that crosses an upright run of another arrow gets a bridge there. The
// upright runs stand on few x positions (the column and the lanes), and those on one x never
// overlap but where arrows join, so each level run looks at each x once.
void PlaceBridges(FlowchartLayout& layout) {
    struct Upright {
        double from, to;
    };
    std::map<double, std::vector<Upright>> uprights;
    const auto drawnRuns = [](const FlowEdge& edge) {
        std::vector<std::pair<FlowPoint, FlowPoint>> runs;
        for (size_t i = 1; i < edge.points.size(); ++i) {
            // A connector's lane is no line: its two circles stand there.
            if (edge.connector > 0 && i == edge.points.size() - 3)
                continue;
            runs.emplace_back(edge.points[i - 1], edge.points[i]);
        }
        return runs;
    };
    for (const FlowEdge& edge : layout.edges)
        for (const auto& [a, b] : drawnRuns(edge))
            if (a.x == b.x && a.y != b.y)
                uprights[a.x].push_back({std::min(a.y, b.y), std::max(a.y, b.y)});
    for (auto& [x, runs] : uprights)
        std::sort(runs.begin(), runs.end(),
                  [](const Upright& p, const Upright& q) { return p.from < q.from; });
    constexpr double Clear = 0.5; // a run that only touches another joins it, and gets none
    for (FlowEdge& edge : layout.edges) {
        edge.bridges.clear();
        for (const auto& [a, b] : drawnRuns(edge)) {
            if (a.y != b.y || a.x == b.x)
                continue;
            const double y = a.y;
            const double left = std::min(a.x, b.x);
            const double right = std::max(a.x, b.x);
            for (auto it = uprights.upper_bound(left + Clear);
                 it != uprights.end() && it->first < right - Clear; ++it) {
                const std::vector<Upright>& runs = it->second;
                auto at = std::upper_bound(runs.begin(), runs.end(), y - Clear,
                                           [](double v, const Upright& u) { return v < u.from; });
                // The runs that begin above y: the last few may reach past it.
                for (auto r = at; r != runs.begin();) {
                    --r;
                    if (r->to > y + Clear) {
                        edge.bridges.push_back({it->first, y});
                        break;
                    }
                    if (at - r > 4)
                        break;
                }
            }
        }
        std::sort(edge.bridges.begin(), edge.bridges.end(),
                  [](const FlowBridge& p, const FlowBridge& q) {
                      return p.y < q.y || (p.y == q.y && p.x < q.x);
                  });
    }
}

} // namespace

void PlaceFlowchart(FlowchartLayout& layout) {
    const double w = ColumnWidth(layout);
    SizeBoxes(layout, w);
    Side leftSide;
    Side rightSide;
    leftSide.lanes = AssignLanes(layout, true);
    rightSide.lanes = AssignLanes(layout, false);
    NumberConnectors(layout);
    for (const FlowEdge& edge : layout.edges)
        if (edge.connector > 0)
            (edge.lane < 0 ? leftSide : rightSide).connectors = true;
    leftSide.gap = SideGap(layout, true);
    rightSide.gap = SideGap(layout, false);
    const double cx = Margin + leftSide.extent() + w / 2;
    for (FlowBox& box : layout.boxes)
        box.rect.x += cx;
    for (FlowEdge& edge : layout.edges)
        Route(layout, edge, cx, w, leftSide, rightSide);
    PlaceBridges(layout);
    const double bottom = layout.boxes.empty() ? 0 : layout.boxes.back().rect.bottom();
    layout.width = cx + w / 2 + rightSide.extent() + Margin;
    layout.height = bottom + Margin;
}

} // namespace core
