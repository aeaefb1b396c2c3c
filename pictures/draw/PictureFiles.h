#pragma once
#include <QRectF>
#include <QString>

class QPagedPaintDevice;
class QPainter;
struct FlowchartLayout;
struct TimingChart;

// What a printed page says above the picture.
struct PageHead {
    QString fileName;
    QString className;
};

// The most pixels a PNG is drawn with (64 MB while it is drawn); a picture that would need more
// is refused with the advice to write SVG or PDF.
inline constexpr qint64 PngMaxPixels = 16'000'000;
// The smallest text on a printed flowchart, in points: a long program goes on to further pages,
// each cut between two boxes, the arrow that crosses the cut ending in a lettered circle at the
// foot of one page and coming out of it at the top of the next.
inline constexpr double PrintedTextPoints = 9;

// Whether the flowchart fits a PNG within PngMaxPixels.
bool FlowchartFitsPng(const FlowchartLayout& layout);

// A4 portrait pages: the head on top of each, the flowchart under it, its text as large as
// 12 points where it fits and never under PrintedTextPoints. device is the printer or the
// PDF; page is the area the painter may draw in, in its own units; pointSize is the size of a
// point in those units. Starts a new page on the device for every page past the first.
void PaintFlowchartPages(QPainter& painter, QPagedPaintDevice& device, const QRectF& page,
                         double pointSize, const FlowchartLayout& layout, const PageHead& head);

// The timing chart on A4 pages: its time axis cut into rows of 30 seconds, one under the other,
// each with the names beside it and its text at 9 points. A run that would need more than
// TimingPdfMaxRows rows of 30 seconds gets longer rows (60, 120, 300 ... seconds), so that a
// day's run is a few dozen pages; the head says how long a row is.
inline constexpr int TimingPdfMaxRows = 120;
void PaintTimingChartPages(QPainter& painter, QPagedPaintDevice& device, const QRectF& page,
                           double pointSize, const TimingChart& chart, const QString& title);

// Writes the picture by the name's ending: .svg, .png or .pdf (A4 pages). False, with the reason in
// error, when the ending is none of them or the file cannot be written; a file that was there stays
// untouched then.
bool SaveFlowchart(const FlowchartLayout& layout, const PageHead& head, const QString& path,
                   QString* error);
bool SaveTimingChart(const TimingChart& chart, const QString& title, const QString& path,
                     QString* error);
