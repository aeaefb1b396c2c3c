#pragma once
#include <QColor>
#include <QRectF>

class QPainter;
struct FlowchartLayout;

// Paints the flowchart in the layout's own units; the caller's transform sets the scale.
// running, when not -1, is the box filled with fill: the line a run is on. visible, when given,
// leaves out every box and arrow wholly outside it.
void PaintFlowchart(QPainter& painter, const FlowchartLayout& layout, int running = -1,
                    const QColor& fill = QColor(), const QRectF& visible = QRectF());
