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
    LoopStart,  // a count loop's start, "ループ 4回": a box with its upper corners cut
    LoopEnd,    // its end, "ループ端", on the count line: its lower corners cut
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

// Where an arrow's level run crosses another arrow's upright one: the level one hops over it.
struct FlowBridge {
    double x = 0;
    double y = 0;
};

struct FlowEdge {
    int source = 0; // box indices
    int target = 0;
    // 0: straight down the column; -k: the k-th lane left of it (a jump back), +k: the k-th lane
    // right of it (a jump forward). Lane 1 lies nearest the column.
    // Past FlowMaxLanes a jump gets no lane (FlowMaxLanes + 1): see connector.
    int lane = 0;
    bool fromSide = false; // a decision's jump leaves by its corner, everything else at the foot
    std::u16string label;  // はい, いいえ or the count's words; empty on plain arrows
    FlowRect labelRect;
    // From the source's edge to the target's top; the last one has the head.
    std::vector<FlowPoint> points;
    // A jump without a lane is drawn as two circles carrying this number (that of its target:
    // every jump to one box carries the same) beyond the last lane; 0 for every other arrow.
    int connector = 0;
    std::vector<FlowBridge> bridges; // on this arrow's level runs
};

struct FlowchartLayout {
    std::vector<FlowBox> boxes;
    std::vector<FlowEdge> edges;
    double width = 0;
    double height = 0;
};

inline constexpr double FlowEm = 10.0;
// The most lanes on either side of the column, and the widest column: the picture's width
// stays bounded however many lines and jumps a program has.
inline constexpr int FlowMaxLanes = 10;
inline constexpr double FlowMaxColumnWidth = 30 * FlowEm;
inline constexpr double FlowConnectorRadius = 0.55 * FlowEm;

struct FlowOptions {
    // A count back to an earlier line drawn as the loop-limit pair ("ループ 4回" above the
    // loop's first line, "ループ端" in place of the count) instead of a diamond and a lane.
    bool loopSymbols = false;
};

// The layout of a program's lines, as the store holds them.
FlowchartLayout LayoutFlowchart(const std::vector<std::u16string>& lines,
                                const FlowOptions& options = {});

// The width of a text in FlowEm units: half-width characters count half.
double FlowTextWidth(std::u16string_view text);

// Sizes and places the boxes down the column, gives every arrow that leaves the column a lane
// (inner loops nearest the column) and sets the corner points and the labels.
void PlaceFlowchart(FlowchartLayout& layout);

// The text with white space at both ends removed and every run of it inside made one space, as
// a box shows a line.
std::u16string Simplified(std::u16string_view text);

} // namespace core
