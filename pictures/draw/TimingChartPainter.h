#pragma once
#include "interpreter/TimingRecord.h"
#include <QColor>
#include <QList>
#include <QPair>
#include <QPolygonF>
#include <QSizeF>
#include <QStringList>

class QPainter;

// Nine rows of steps over a seconds axis: the eight outputs and the input of one run.
struct TimingChart {
    QStringList names;     // one per row, top to bottom
    QList<QColor> colours; // one per row; black where missing
    QList<QList<TimingRecord::Change>> rows;
    qint64 lengthMs = 0;
    QList<QPair<qint64, qint64>> marks; // spans marked red on the time axis (from, to)
};

// The rows of a record under the names, up to its length now.
TimingChart TimingChartOf(const TimingRecord& record, const QStringList& names);
// Output n, then the input: "出力 1" ... "出力 8", "入力".
QStringList BoardRowNames();

// Where everything lies: the names left, the time axis under the rows.
struct TimingChartGeometry {
    double nameWidth = 0;
    double pxPerSecond = 50;
    double top = 8;
    double pitch = 28; // from one row to the next
    double step = 16;  // from a row's low line up to its high line
    QSizeF size;
    double xAt(qint64 ms) const { return nameWidth + ms * pxPerSecond / 1000.0; }
    qint64 msAt(double x) const { return qint64(qRound64((x - nameWidth) * 1000.0 / pxPerSecond)); }
    double lowY(int row) const { return top + row * pitch + (pitch + step) / 2; }
    double highY(int row) const { return lowY(row) - step; }
    double axisY(int rows) const { return top + rows * pitch + 4; }
};

// The budget of a chart drawn whole (a file, the class window's preview): never wider than
// TimingChartMaxWidth units, so a run of a day is squeezed into the width rather than drawn
// longer. Where a row changes more than TimingChartMaxChanges times within one unit of width, the
// changes are drawn as one band, "点滅", so that at most a few segments fall on each unit.
inline constexpr double TimingChartMaxWidth = 8000;
inline constexpr int TimingChartMaxChanges = 2;

// pxPerSecond 0: a scale that keeps a long run within a few thousand units. bounded: the scale
// is made smaller where the chart would pass TimingChartMaxWidth (a window that scrolls along
// with the run draws at its own scale and only what it shows).
TimingChartGeometry TimingChartGeometryOf(const TimingChart& chart, double pxPerSecond = 0,
                                          bool bounded = true);
// Draws the rows; with the painter clipped, only the part the clip holds.
void PaintTimingChart(QPainter& painter, const TimingChart& chart, const TimingChartGeometry& g);

// The rows' names alone, where PaintTimingChart puts them: for a window that keeps them in
// sight while the rows scroll.
void PaintTimingChartNames(QPainter& painter, const TimingChart& chart,
                           const TimingChartGeometry& g);

// One row as drawn between x0 and x1: the step line, and the bands where it blinks faster than
// the drawing can show.
struct DrawnRow {
    QPolygonF steps;
    QList<QPair<double, double>> bands; // from x, to x
};
DrawnRow DrawTimingRow(const QList<TimingRecord::Change>& changes, qint64 lengthMs, int row,
                       const TimingChartGeometry& g, double x0, double x1);
