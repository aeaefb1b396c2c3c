#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

// The program as a textbook flowchart: one column of boxes in program order, every jump an
// orthogonal arrow in a lane of its own beside the column, loops on the left, forward jumps on
// the right. Held without a window; a painter only draws it. Units are those of a text whose
// full-width character is FlowEm wide.

enum class BoxKind {
    Terminal,   // はじめ, おわり: rounded ends
    Process,    // an output or a time line
    Decision,   // a line that jumps on a condition: an input test or a count
    Predefined, // a my-command line: a rectangle with double sides
    Connector,  // the place where jumps only go round in a circle (a small circle)
};

struct FlowBox {
    BoxKind kind = BoxKind::Process;
    QString text;
    int line = 0; // the program line (1 to n); 0 for はじめ and おわり
    QRectF rect;
};

struct FlowEdge {
    int source = 0; // box indices
    int target = 0;
    // 0: straight down the column; -k: the k-th lane left of it (a jump back), +k: the k-th lane
    // right of it (a jump forward). Lane 1 lies nearest the column.
    int lane = 0;
    bool fromSide = false; // a decision's jump leaves by its corner, everything else at the foot
    QString label;         // はい, いいえ or the count's words; empty on plain arrows
    QRectF labelRect;
    QList<QPointF> points; // from the source's edge to the target's top; the last one has the head
};

struct FlowchartLayout {
    QList<FlowBox> boxes;
    QList<FlowEdge> edges;
    QSizeF size;
    // The box of program line (1 to n), or -1 (a jump line, an empty line, out of range).
    int boxOfLine(int line) const;
};

inline constexpr double FlowEm = 10.0;

// The layout of a program's lines, as the store holds them.
FlowchartLayout layoutFlowchart(const QStringList& lines);

// The width of a text in FlowEm units: half-width characters count half.
double FlowTextWidth(const QString& text);
