#pragma once
// The program as a textbook flowchart: one column of boxes in program order, every jump an
// orthogonal arrow in a lane of its own beside the column, loops on the left, forward jumps on
// the right. Held without a window; a painter only draws it. Units are those of a text whose
// full-width character is FlowEm wide.
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class BoxKind {
    Terminal,   // はじめ, おわり: rounded ends
    Process,    // an output or a time line
    Decision,   // a line that jumps on a condition: an input test or a count
    Predefined, // a my-command line: a rectangle with double sides
    Connector,  // the place where jumps only go round in a circle (a small circle)
};

struct FlowPoint {
    double x = 0;
    double y = 0;
};

struct FlowRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double top() const { return y; }
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    FlowPoint center() const { return {x + width / 2, y + height / 2}; }
};

struct FlowBox {
    BoxKind kind = BoxKind::Process;
    std::u16string text;
    int line = 0; // the program line (1 to n); 0 for はじめ and おわり
    FlowRect rect;
};

struct FlowEdge {
    int source = 0; // box indices
    int target = 0;
    // 0: straight down the column; -k: the k-th lane left of it (a jump back), +k: the k-th lane
    // right of it (a jump forward). Lane 1 lies nearest the column.
    int lane = 0;
    bool fromSide = false; // a decision's jump leaves by its corner, everything else at the foot
    std::u16string label;  // はい, いいえ or the count's words; empty on plain arrows
    FlowRect labelRect;
    std::vector<FlowPoint>
        points; // from the source's edge to the target's top; the last one has the head
};

struct FlowchartLayout {
    std::vector<FlowBox> boxes;
    std::vector<FlowEdge> edges;
    double width = 0;
    double height = 0;
};

inline constexpr double FlowEm = 10.0;

// The layout of a program's lines, as the store holds them.
FlowchartLayout LayoutFlowchart(const std::vector<std::u16string>& lines);

// The width of a text in FlowEm units: half-width characters count half.
double FlowTextWidth(std::u16string_view text);

// Sizes and places the boxes down the column, gives every arrow that leaves the column a lane
// (inner loops nearest the column) and sets the corner points and the labels.
void PlaceFlowchart(FlowchartLayout& layout);

// The text with white space at both ends removed and every run of it inside made one space, as
// a box shows a line.
std::u16string Simplified(std::u16string_view text);

} // namespace core
