#pragma once
#include <QRectF>
#include <QString>

class QPainter;
struct FlowchartLayout;
struct TimingChart;

// What a printed page says above the picture.
struct PageHead {
    QString fileName;
    QString className;
};

// A4 portrait: the head on top, the flowchart under it as large as fits. page is the area the
// painter may draw in, in its own units.
void PaintFlowchartPage(QPainter& painter, const QRectF& page, const FlowchartLayout& layout,
                        const PageHead& head);

// Writes the picture by the name's ending: .svg, .png or (the flowchart only) .pdf, an A4
// page. False, with the reason in error, when the ending is none of them or the file cannot
// be written; a file that was there stays untouched then.
bool SaveFlowchart(const FlowchartLayout& layout, const PageHead& head, const QString& path,
                   QString* error);
bool SaveTimingChart(const TimingChart& chart, const QString& title, const QString& path,
                     QString* error);
