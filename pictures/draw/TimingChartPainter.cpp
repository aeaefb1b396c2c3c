/*
 * Turns a timing record into chart rows, lays them out once with TimingChartGeometryOf, and paints
 * them: red conflict marks first, then each row's name, dotted base line, step line from
 * DrawTimingRow and blink bands, and last the seconds axis. All painting works from one geometry,
 * so names, rows and axis line up. With the painter clipped, only the clip's x range is worked on,
 * and the marks and changes in it are found by binary search.
 */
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

TimingChartGeometry TimingChartGeometryOf(const TimingChart& chart, double pxPerSecond,
                                          bool bounded) {
    TimingChartGeometry g;
    const QFontMetricsF metrics(PictureFont(FontPx));
    double names = 0;
    for (const QString& name : chart.names)
        names = std::max(names, metrics.horizontalAdvance(name));
    // The widest name plus 16: the name rectangle starts 4 in and is 12 narrower than this,
    // leaving the widest name 4 to spare.
    g.nameWidth = names + 16;
    // A run shorter than a second is laid out a second long.
    const double seconds = std::max(1.0, chart.lengthMs / 1000.0);
    // Without a given scale: 3000 / seconds kept within 5 to 60; a 10 s run gets 60, a 120 s run
    // 25, an hour 5.
    g.pxPerSecond = pxPerSecond > 0 ? pxPerSecond : std::clamp(3000.0 / seconds, 5.0, 60.0);
    // With a 100-unit name column, a day's run of 86400 s comes to (8000 - 100 - 24) / 86400,
    // about 0.091 units a second.
    if (bounded)
        g.pxPerSecond =
            std::min(g.pxPerSecond, (TimingChartMaxWidth - g.nameWidth - Right) / seconds);
    g.size =
        QSizeF(g.xAt(qint64(seconds * 1000)) + Right, g.axisY(int(chart.rows.size())) + AxisHeight);
    return g;
}

namespace {

// Seconds between two numbered ticks, so that numbers stand at least 40 units apart.
double TickSeconds(double pxPerSecond) {
    // The smallest step that is at least 40 units wide: at 25 units a second, 1 s gives 25 and 2 s
    // gives 50, so 2.
    for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0})
        if (s * pxPerSecond >= 40)
            return s;
    return 7200.0;
}

// The axis between x0 and x1: its line, and a numbered tick on every whole step.
void PaintAxis(QPainter& painter, const TimingChart& chart, const TimingChartGeometry& g, double x0,
               double x1, bool clipped) {
    const int rows = int(chart.rows.size());
    const double y = g.axisY(rows);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(QLineF(std::max(x0, g.nameWidth), y, std::max(x1, g.nameWidth + 1), y));
    const double tick = TickSeconds(g.pxPerSecond);
    // From the last tick before x0 (its number may reach into the part shown) to x1.
    const double first = std::max(0.0, std::floor(g.msAt(x0 - 30) / 1000.0 / tick) * tick);
    // Stops at the run's end, or 30 past x1, half a number's box, beyond which no number reaches
    // into view.
    for (double s = first; s * 1000 <= chart.lengthMs && g.xAt(qint64(s * 1000)) <= x1 + 30;
         s += tick) {
        const double x = g.xAt(qint64(s * 1000));
        painter.setPen(QPen(QColor(220, 220, 220), 0.5));
        painter.drawLine(QLineF(x, g.top, x, y));
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QLineF(x, y, x, y + 4));
        // A number at the very start of the part shown stands right of its tick, never cut.
        const bool atStart = clipped && x - 30 < x0 && x >= x0;
        painter.drawText(QRectF(atStart ? x : x - 30, y + 5, 60, FontPx + 4),
                         (atStart ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop,
                         QString::number(s, 'g', 6));
    }
    painter.drawText(QRectF(0, y + 5, g.nameWidth - 8, FontPx + 4), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("秒"));
}

} // namespace

// The changes must be in time order for the binary search and the grouping; the step line always
// starts at x0 and ends at x1, and runs on the low line across each band.
DrawnRow DrawTimingRow(const QList<TimingRecord::Change>& changes, qint64 lengthMs, int row,
                       const TimingChartGeometry& g, double x0, double x1) {
    DrawnRow out;
    const double low = g.lowY(row);
    const double high = g.highY(row);
    const auto y = [&](quint8 level) { return level ? high : low; };
    const qint64 msFrom = std::max<qint64>(0, g.msAt(x0));
    // One past the time at x1, within the run, so that a change on x1's rounded time is still
    // drawn.
    const qint64 msTo = std::min(lengthMs, g.msAt(x1) + 1);
    const auto column = [&g](qint64 ms) { return qint64(std::floor(g.xAt(ms) - g.nameWidth)); };
    // The level at x0: the last change at or before it.
    auto next =
        std::upper_bound(changes.begin(), changes.end(), msFrom,
                         [](qint64 ms, const TimingRecord::Change& c) { return ms < c.ms; });
    quint8 level = next == changes.begin() ? 0 : (next - 1)->level;
    out.steps << QPointF(x0, y(level));
    bool inBand = false;
    // Closes an open band: the line runs low to its end, then rises or stays at the level after
    // it.
    const auto leaveBand = [&] {
        if (!inBand)
            return;
        out.steps << QPointF(out.bands.last().second, low)
                  << QPointF(out.bands.last().second, y(level));
        inBand = false;
    };
    while (next != changes.end() && next->ms <= msTo) {
        // The changes that fall on one unit of width.
        const qint64 c = column(next->ms);
        auto end = next;
        // Gathers every change from next on that falls in the same unit column.
        while (end != changes.end() && end->ms <= msTo && column(end->ms) == c)
            ++end;
        if (end - next > TimingChartMaxChanges) {
            const double from = g.nameWidth + double(c);
            // A busy column next to the open band widens it: band 100 to 101, next busy column at
            // 101, band now 100 to 102.
            if (inBand && out.bands.last().second >= from) {
                out.bands.last().second = from + 1;
            } else {
                leaveBand();
                // Steps at the same height to the band's start, then down to low.
                out.steps << QPointF(from, out.steps.last().y()) << QPointF(from, low);
                out.bands.append({from, from + 1});
                inBand = true;
            }
            level = (end - 1)->level;
        } else {
            leaveBand();
            for (; next != end; ++next) {
                const double x = g.xAt(next->ms);
                out.steps << QPointF(x, out.steps.last().y()) << QPointF(x, y(next->level));
                level = next->level;
            }
        }
        next = end;
    }
    leaveBand();
    out.steps << QPointF(x1, out.steps.last().y());
    return out;
}

void PaintTimingChartNames(QPainter& painter, const TimingChart& chart,
                           const TimingChartGeometry& g) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(PictureFont(FontPx));
    painter.setPen(Qt::black);
    for (int r = 0; r < chart.rows.size(); ++r)
        DrawFittedText(painter, QRectF(4, g.highY(r) - 2, g.nameWidth - 12, g.step + 4),
                       Qt::AlignLeft | Qt::AlignVCenter, chart.names.value(r));
    painter.drawText(QRectF(0, g.axisY(int(chart.rows.size())) + 5, g.nameWidth - 8, FontPx + 4),
                     Qt::AlignRight | Qt::AlignTop, QStringLiteral("秒"));
    painter.restore();
}

void PaintTimingChart(QPainter& painter, const TimingChart& chart, const TimingChartGeometry& g) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(PictureFont(FontPx));
    const int rows = int(chart.rows.size());
    const double end = g.xAt(chart.lengthMs);
    // What is drawn: the whole run, or the part a window shows.
    double x0 = g.nameWidth;
    double x1 = end;
    if (painter.hasClipping()) {
        const QRectF shown = painter.clipBoundingRect();
        // The clip widened by one unit each side, so strokes on its edge are drawn, and kept
        // within the name column and the run's end.
        x0 = std::clamp(shown.left() - 1, g.nameWidth, end);
        x1 = std::clamp(shown.right() + 1, x0, end);
    }
    // Conflicts first, under everything: a red band over the rows and a red bar on the axis;
    // marks that fall on one unit of width are drawn as one.
    QList<QPair<double, double>> marks;
    // The marks in time order: from the first that ends within the part shown.
    const qint64 msFrom = g.msAt(x0);
    const qint64 msTo = g.msAt(x1);
    // Binary search: the marks must be ordered so that all ending before msFrom come first; from
    // there the loop stops at the first that starts after msTo.
    auto mark = std::partition_point(
        chart.marks.begin(), chart.marks.end(),
        [msFrom](const QPair<qint64, qint64>& m) { return m.second < msFrom; });
    for (; mark != chart.marks.end() && mark->first <= msTo; ++mark) {
        const auto& [from, to] = *mark;
        const double a = g.xAt(from);
        // Each mark is cut at the run's end and is at least 2 units wide, so that a short one
        // still shows.
        const double b = std::max(g.xAt(std::min(to, chart.lengthMs)), a + 2);
        if (b < x0 || a > x1)
            continue;
        // Marks that start within a unit of the last kept one join it: 100 to 102 and then 102.5
        // to 110 become 100 to 110.
        if (!marks.isEmpty() && a <= marks.last().second + 1)
            marks.last().second = std::max(marks.last().second, b);
        else
            marks.append({a, b});
    }
    for (const auto& [a, b] : marks) {
        painter.fillRect(QRectF(a, g.top, b - a, rows * g.pitch), QColor(255, 0, 0, 50));
        painter.fillRect(QRectF(a, g.axisY(rows) - 3, b - a, 6), QColor(220, 0, 0));
    }
    const QFontMetricsF metrics(painter.font());
    const QString blinking = QStringLiteral("点滅");
    for (int r = 0; r < rows; ++r) {
        painter.setPen(Qt::black);
        DrawFittedText(painter, QRectF(4, g.highY(r) - 2, g.nameWidth - 12, g.step + 4),
                       Qt::AlignLeft | Qt::AlignVCenter, chart.names.value(r));
        painter.setPen(QPen(QColor(200, 200, 200), 0.5, Qt::DotLine));
        painter.drawLine(QLineF(x0, g.lowY(r), x1, g.lowY(r)));
        // The steps: one line, low when off and high when on.
        const DrawnRow drawn = DrawTimingRow(chart.rows.at(r), chart.lengthMs, r, g, x0, x1);
        const QColor colour = chart.colours.value(r, Qt::black);
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        // In pieces: the raster engine's work on one stroked line grows faster than its length.
        constexpr qsizetype Piece = 512;
        // Each piece holds up to 513 points, so it shares its last point with the next piece's
        // first and the line has no gap.
        for (qsizetype from = 0; from + 1 < drawn.steps.size(); from += Piece)
            painter.drawPolyline(drawn.steps.constData() + from,
                                 int(std::min(Piece + 1, drawn.steps.size() - from)));
        QColor fill = colour;
        fill.setAlpha(90);
        for (const auto& [a, b] : drawn.bands) {
            const QRectF band(a, g.highY(r), b - a, g.step);
            painter.fillRect(band, fill);
            // The word at the band's start and again along a long band, where it is shown.
            const double word = metrics.horizontalAdvance(blinking) + 8;
            painter.setPen(Qt::black);
            // The word repeats every 40 word widths; only copies that overlap x0 to x1 are drawn,
            // and none that would reach past the band's end.
            for (double x = a + 4; x + word <= b; x += 40 * word)
                if (x + word >= x0 && x <= x1)
                    painter.drawText(QRectF(x, band.top(), word, band.height()),
                                     Qt::AlignLeft | Qt::AlignVCenter, blinking);
        }
    }
    PaintAxis(painter, chart, g, x0, x1, painter.hasClipping());
    painter.restore();
}
