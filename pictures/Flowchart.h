#pragma once
// The flowchart's layout (core/Flowchart.h) in Qt's types, as the painters and windows use it.
#include "core/Flowchart.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

using core::BoxKind;
using core::FlowBridge;
using core::FlowConnectorRadius;
using core::FlowEm;
using core::FlowMaxColumnWidth;
using core::FlowMaxLanes;
using core::FlowOptions;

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
    // Past FlowMaxLanes a jump gets no lane (FlowMaxLanes + 1): see connector.
    int lane = 0;
    bool fromSide = false; // a decision's jump leaves by its corner, everything else at the foot
    QString label;         // はい, いいえ or the count's words; empty on plain arrows
    QRectF labelRect;
    QList<QPointF> points; // from the source's edge to the target's top; the last one has the head
    // A jump without a lane is drawn as two circles carrying this number (that of its target:
    // every jump to one box carries the same) beyond the last lane; 0 for every other arrow.
    int connector = 0;
    std::vector<FlowBridge> bridges; // on this arrow's level runs
};

struct FlowchartLayout {
    QList<FlowBox> boxes;
    QList<FlowEdge> edges;
    QSizeF size;
    // The box of program line (1 to n), or -1 (a jump line, an empty line, out of range).
    int boxOfLine(int line) const;
};

// The layout of a program's lines, as the store holds them.
FlowchartLayout layoutFlowchart(const QStringList& lines, const FlowOptions& options = {});

// The width of a text in FlowEm units: half-width characters count half.
double FlowTextWidth(const QString& text);
