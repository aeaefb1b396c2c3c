#pragma once
#include "interpreter/TimingRecord.h"
#include <QColor>
#include <QList>
#include <QPair>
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

// pxPerSecond 0: a scale that keeps a long run within a few thousand units.
TimingChartGeometry TimingChartGeometryOf(const TimingChart& chart, double pxPerSecond = 0);
void PaintTimingChart(QPainter& painter, const TimingChart& chart, const TimingChartGeometry& g);
