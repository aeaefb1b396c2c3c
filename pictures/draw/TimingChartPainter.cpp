#include "pictures/draw/TimingChartPainter.h"
#include "pictures/draw/PictureFont.h"
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {
constexpr double FontPx = 12;
constexpr double AxisHeight = 30;
constexpr double Right = 24;
} // namespace

QStringList BoardRowNames() {
    QStringList names;
    for (int n = 1; n <= 8; ++n)
        names << QStringLiteral("出力 %1").arg(n);
    names << QStringLiteral("入力");
    return names;
}

TimingChart TimingChartOf(const TimingRecord& record, const QStringList& names) {
    TimingChart chart;
    chart.names = names;
    for (int r = 0; r < TimingRecord::Rows; ++r)
        chart.rows.append(record.started() ? record.row(r) : QList<TimingRecord::Change>{{0, 0}});
    chart.lengthMs = record.lengthMs();
    return chart;
}

TimingChartGeometry TimingChartGeometryOf(const TimingChart& chart, double pxPerSecond) {
    TimingChartGeometry g;
    const QFontMetricsF metrics(PictureFont(FontPx));
    double names = 0;
    for (const QString& name : chart.names)
        names = std::max(names, metrics.horizontalAdvance(name));
    g.nameWidth = names + 16;
    const double seconds = std::max(1.0, chart.lengthMs / 1000.0);
    g.pxPerSecond = pxPerSecond > 0 ? pxPerSecond : std::clamp(3000.0 / seconds, 5.0, 60.0);
    g.size =
        QSizeF(g.xAt(qint64(seconds * 1000)) + Right, g.axisY(int(chart.rows.size())) + AxisHeight);
    return g;
}

namespace {

// Seconds between two numbered ticks, so that numbers stand at least 40 units apart.
double TickSeconds(double pxPerSecond) {
    for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0})
        if (s * pxPerSecond >= 40)
            return s;
    return 7200.0;
}

void PaintAxis(QPainter& painter, const TimingChart& chart, const TimingChartGeometry& g) {
    const int rows = int(chart.rows.size());
    const double y = g.axisY(rows);
    const double end = g.xAt(chart.lengthMs);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(QLineF(g.nameWidth, y, std::max(end, g.nameWidth + 1), y));
    const double tick = TickSeconds(g.pxPerSecond);
    for (double s = 0; s * 1000 <= chart.lengthMs; s += tick) {
        const double x = g.xAt(qint64(s * 1000));
        painter.setPen(QPen(QColor(220, 220, 220), 0.5));
        painter.drawLine(QLineF(x, g.top, x, y));
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QLineF(x, y, x, y + 4));
        painter.drawText(QRectF(x - 30, y + 5, 60, FontPx + 4), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(s, 'g', 6));
    }
    painter.drawText(QRectF(0, y + 5, g.nameWidth - 8, FontPx + 4), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("秒"));
}

} // namespace

void PaintTimingChart(QPainter& painter, const TimingChart& chart, const TimingChartGeometry& g) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(PictureFont(FontPx));
    const int rows = int(chart.rows.size());
    const double end = g.xAt(chart.lengthMs);
    // Conflicts first, under everything: a red band over the rows and a red bar on the axis.
    for (const auto& [from, to] : chart.marks) {
        const double x0 = g.xAt(from);
        const double x1 = std::max(g.xAt(std::min(to, chart.lengthMs)), x0 + 2);
        painter.fillRect(QRectF(x0, g.top, x1 - x0, rows * g.pitch), QColor(255, 0, 0, 50));
        painter.fillRect(QRectF(x0, g.axisY(rows) - 3, x1 - x0, 6), QColor(220, 0, 0));
    }
    for (int r = 0; r < rows; ++r) {
        painter.setPen(Qt::black);
        DrawFittedText(painter, QRectF(4, g.highY(r) - 2, g.nameWidth - 12, g.step + 4),
                       Qt::AlignLeft | Qt::AlignVCenter, chart.names.value(r));
        painter.setPen(QPen(QColor(200, 200, 200), 0.5, Qt::DotLine));
        painter.drawLine(QLineF(g.nameWidth, g.lowY(r), end, g.lowY(r)));
        // The steps: one line, low when off and high when on.
        QPolygonF steps;
        const QList<TimingRecord::Change>& changes = chart.rows.at(r);
        for (const TimingRecord::Change& c : changes) {
            if (c.ms > chart.lengthMs)
                break;
            const double x = g.xAt(c.ms);
            if (!steps.isEmpty())
                steps << QPointF(x, steps.last().y());
            steps << QPointF(x, c.level ? g.highY(r) : g.lowY(r));
        }
        if (steps.isEmpty())
            steps << QPointF(g.nameWidth, g.lowY(r));
        steps << QPointF(end, steps.last().y());
        painter.setPen(
            QPen(chart.colours.value(r, Qt::black), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(steps);
    }
    PaintAxis(painter, chart, g);
    painter.restore();
}
