/*
 * Saves a flowchart or a timing chart as SVG, PNG or PDF, chosen by the file name's suffix.
 * SaveFlowchart and SaveTimingChart each wrap their drawing in two callbacks, one whole picture
 * for SVG and PNG and one page painter for PDF, and hand both to Write, which calls the one the
 * format needs and writes through a QSaveFile. The page painters scale the picture onto A4 pages
 * under a head with the name and page number. A flowchart is cut between boxes, with lettered
 * circles joining the arrow across each cut; a timing chart is cut into strips of equal time.
 */
#include "pictures/draw/PictureFiles.h"
#include "pictures/Flowchart.h"
#include "pictures/draw/FlowchartPainter.h"
#include "pictures/draw/PictureFont.h"
#include "pictures/draw/TimingChartPainter.h"
#include <QFileInfo>
#include <QImage>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double PngScale = 2.0; // pixels per unit: sharp on a projector and in print

// None stands for any suffix other than the three.
enum class Format { Svg, Png, Pdf, None };

// The suffix is lowered first, so "chart.PDF" counts as PDF; a name without a suffix is None.
Format FormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg"))
        return Format::Svg;
    if (suffix == QLatin1String("png"))
        return Format::Png;
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    return Format::None;
}

using Paint = std::function<void(QPainter&)>;
// A4 pages: the painter, the device to start new pages on, the area and a point's size in it.
using PaintPages =
    std::function<void(QPainter&, QPagedPaintDevice&, const QRectF& page, double pointSize)>;

// One picture of size units into the file, written whole or not at all.
bool Write(Format format, const QString& path, const QSizeF& size, const QString& title,
           const Paint& paint, const PaintPages& pages, QString* error) {
    // The PNG size is checked before the file is opened. E.g. a 2000 × 2500 layout needs 4000 ×
    // 5000 = 20,000,000 pixels, over 16,000,000, and the message reports 2000 against 1600, in
    // tens of thousands.
    const QSizeF pixels = size * PngScale;
    if (format == Format::Png && pixels.width() * pixels.height() > double(PngMaxPixels)) {
        *error =
            QStringLiteral("絵が大きすぎて PNG にできません（%1 万画素、PNG は %2 万画素まで）。"
                           ".svg か .pdf の名前で保存してください: ")
                .arg(qint64(pixels.width() * pixels.height() / 10000))
                .arg(PngMaxPixels / 10000) +
            path;
        return false;
    }
    // QSaveFile writes aside and replaces path only at commit; each early return below skips
    // commit, so a file already at path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("書き込めません: ") + path;
        return false;
    }
    if (format == Format::Svg) {
        // Size and view box are both the picture's size in units. The painter lives only in this
        // block, so it ends before commit.
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), size));
        svg.setTitle(title);
        QPainter painter(&svg);
        paint(painter);
    } else if (format == Format::Png) {
        // RGB32 has no alpha, so the image is filled white before painting; painting is ended
        // before the image is encoded.
        QImage image((size * PngScale).toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(PngScale, PngScale);
        paint(painter);
        painter.end();
        if (!image.save(&file, "PNG")) {
            *error = QStringLiteral("書き込めません: ") + path;
            return false;
        }
    } else {
        QPdfWriter pdf(&file);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("ゼコ君"));
        // A4 portrait with 15 mm margins. The page handed to pages is the printable area in device
        // units, and a point is resolution / 72 of them; at 1200 dpi that is 16.67.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        // Declared after the writer, so the painter ends first, and both end before commit.
        QPainter painter(&pdf);
        pages(painter, pdf, QRectF(0, 0, pdf.width(), pdf.height()), pdf.resolution() / 72.0);
    }
    if (!file.commit()) {
        *error = QStringLiteral("書き込めません: ") + path;
        return false;
    }
    return true;
}

QString Endings() {
    return QStringLiteral(".svg, .png, .pdf");
}

// Head height and the largest flowchart text, both in points; PageConnectorRoom is in layout
// units.
constexpr double HeadPoints = 24;
constexpr double LargestTextPoints = 12;
constexpr double PageConnectorRoom = 2 * FlowConnectorRadius + 6; // above and below the cut

// The lettered circle at a page's cut: A, B, ... Z, A2, B2, ...
QString CutName(int cut) {
    // Letters wrap after Z with the round added: cut 0 is A, 25 is Z, 26 is A2, 27 is B2, 52 is
    // A3.
    return QString(QChar(u'A' + cut % 26)) +
           (cut >= 26 ? QString::number(cut / 26 + 1) : QString());
}

void PaintPageConnector(QPainter& painter, const QPointF& centre, const QString& name) {
    const QRectF r(centre - QPointF(FlowConnectorRadius, FlowConnectorRadius),
                   QSizeF(2 * FlowConnectorRadius, 2 * FlowConnectorRadius));
    painter.setBrush(Qt::white);
    painter.drawEllipse(r);
    DrawFittedText(painter, r.adjusted(1, 0, -1, 0), Qt::AlignCenter, name);
}

// Where the pages are cut, in the layout's units: between two boxes, in the middle of the gap,
// each page at most height high. The first is 0, the last the layout's height.
QList<double> PageCuts(const FlowchartLayout& layout, double height) {
    // A cut is added when box b's bottom plus 10 lies more than height below the last cut, midway
    // in the gap above b. E.g. height 300, last cut 0, box b − 1 ending at 240, box b spanning 280
    // to 320: 330 > 300, so the cut falls at 260 and the next page is measured from there.
    QList<double> cuts{0};
    for (int b = 1; b < layout.boxes.size(); ++b) {
        const QRectF& box = layout.boxes.at(b).rect;
        if (box.bottom() + 10 - cuts.last() > height)
            cuts.append((layout.boxes.at(b - 1).rect.bottom() + box.top()) / 2);
    }
    // The last cut closes the final page, so the page count is the cut count minus one.
    cuts.append(layout.size.height());
    return cuts;
}

} // namespace

void PaintFlowchartPages(QPainter& painter, QPagedPaintDevice& device, const QRectF& page,
                         double pointSize, const FlowchartLayout& layout, const PageHead& head) {
    const double headHeight = HeadPoints * pointSize;
    const QRectF room = page.adjusted(0, headHeight, 0, 0);
    // smallest and the cap below are scales from layout units to device units at which FlowEm, the
    // base text size, becomes 9 and 12 points.
    const double smallest = PrintedTextPoints * pointSize / FlowEm;
    const double width = layout.size.width();
    // One page holds the whole chart when this scale, fitting width and height, still gives text
    // of at least 9 points.
    double scale = std::min({room.width() / width, room.height() / layout.size.height(),
                             LargestTextPoints * pointSize / FlowEm});
    QList<double> cuts{0, layout.size.height()};
    if (scale < smallest) {
        // Too long for one page at a readable size: as large as the width lets it, in pages.
        // Only a picture wider than the page at that size draws its text smaller.
        scale = std::min(room.width() / width, LargestTextPoints * pointSize / FlowEm);
        // Each page holds room.height / scale layout units, less connector room above and below
        // its slice.
        cuts = PageCuts(layout, room.height() / scale - 2 * PageConnectorRoom);
    }
    const int pages = int(cuts.size()) - 1;
    // Column arrows and cut circles lie on the boxes' shared centre line, taken from the first
    // box.
    const double cx = layout.boxes.isEmpty() ? width / 2 : layout.boxes.first().rect.center().x();
    for (int p = 0; p < pages; ++p) {
        // The device is on its first page already; only later pages need newPage.
        if (p > 0)
            device.newPage();
        painter.save();
        // The head: the name (and the page) left, the class right, a rule under them.
        painter.setFont(PictureFont(11 * pointSize));
        painter.setPen(Qt::black);
        const QRectF headRect(page.left(), page.top(), page.width(), headHeight * 0.7);
        // With several pages the name carries page and count, e.g. 2/5.
        const QString name =
            pages > 1 ? QStringLiteral("%1（%2/%3）").arg(head.fileName).arg(p + 1).arg(pages)
                      : head.fileName;
        DrawFittedText(painter, headRect.adjusted(0, 0, -page.width() / 2, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, name);
        DrawFittedText(painter, headRect.adjusted(page.width() / 2, 0, 0, 0),
                       Qt::AlignRight | Qt::AlignVCenter, head.className);
        painter.drawLine(QLineF(page.left(), page.top() + headHeight * 0.8, page.right(),
                                page.top() + headHeight * 0.8));
        const double top = cuts.at(p);
        const double bottom = cuts.at(p + 1);
        // On multi-page output each slice starts PageConnectorRoom below the head, leaving space
        // for the circle from the page before.
        const double above = pages > 1 ? PageConnectorRoom : 0;
        // The arrow down the column that crosses a cut, if one does.
        const auto flowsAcross = [&layout, cx](double y) {
            // Only a straight column arrow counts: lane 0, two points, on the centre line,
            // starting above y and ending below it.
            return std::any_of(layout.edges.begin(), layout.edges.end(), [&](const FlowEdge& e) {
                return e.lane == 0 && e.points.size() == 2 && e.points.first().x() == cx &&
                       e.points.first().y() < y && e.points.last().y() > y;
            });
        };
        // Centres the scaled width in the room, then shifts so that layout y = top lands at above.
        painter.translate(room.center().x() - width * scale / 2, room.top());
        painter.scale(scale, scale);
        painter.translate(0, above - top);
        const QRectF shown(0, top, width, bottom - top);
        painter.save();
        // The clip holds the drawing to this slice, and shown as visible lets PaintFlowchart skip
        // what lies far from it; the clip is dropped before the circles, which lie outside the
        // slice.
        painter.setClipRect(shown);
        PaintFlowchart(painter, layout, -1, QColor(), shown);
        painter.restore();
        painter.setFont(PictureFont(FlowEm));
        painter.setPen(QPen(Qt::black, 0.12 * FlowEm));
        // The flow goes on at the cut through a lettered circle beside the page's edge.
        if (p > 0 && flowsAcross(top)) {
            // The incoming circle sits just above the cut and is named with the previous page's
            // letter, the same CutName(p) that page drew at its foot.
            const QPointF c(cx, top - FlowConnectorRadius - 2);
            painter.drawLine(QLineF(c, QPointF(cx, top)));
            PaintPageConnector(painter, c, CutName(p - 1));
        }
        if (p + 1 < pages && flowsAcross(bottom)) {
            // The outgoing circle hangs just below the cut, in the room PageCuts left free.
            const QPointF c(cx, bottom + FlowConnectorRadius + 2);
            painter.drawLine(QLineF(QPointF(cx, bottom), c));
            PaintPageConnector(painter, c, CutName(p));
        }
        painter.restore();
    }
}

void PaintTimingChartPages(QPainter& painter, QPagedPaintDevice& device, const QRectF& page,
                           double pointSize, const TimingChart& chart, const QString& title) {
    // The row length steps up while the run is longer than TimingPdfMaxRows rows of the current
    // length: a 2-hour run (7,200,000 ms) exceeds 3,600,000 at 30 s and stops at 60 s with 120
    // rows; a 24-hour run ends at 1800 s with 48 rows.
    double rowSeconds = 30;
    for (double longer : {60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0})
        if (chart.lengthMs > TimingPdfMaxRows * rowSeconds * 1000)
            rowSeconds = longer;
    // At least one row, even for an empty run.
    const int rows = std::max(1, int(std::ceil(chart.lengthMs / (rowSeconds * 1000))));
    // The chart's 12-unit text at 9 points.
    const double scale = 0.75 * pointSize;
    TimingChartGeometry g = TimingChartGeometryOf(chart, 1, false);
    const double right = 24;
    // Pixels per second are set so the names, one row of time and a 24-unit right margin fill the
    // page width in chart units.
    g.pxPerSecond = (page.width() / scale - g.nameWidth - right) / rowSeconds;
    const double stripHeight = g.axisY(int(chart.rows.size())) + 30 + 8;
    const double headHeight = HeadPoints * pointSize;
    // As many strips as fit under the head, at least one; pages rounds up, e.g. 48 rows at 20 a
    // page is 3 pages.
    const int perPage = std::max(1, int((page.height() - headHeight) / (stripHeight * scale)));
    const int pages = (rows + perPage - 1) / perPage;
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            device.newPage();
        painter.save();
        painter.setFont(PictureFont(11 * pointSize));
        painter.setPen(Qt::black);
        const QRectF headRect(page.left(), page.top(), page.width(), headHeight * 0.7);
        // Title on the left two thirds, the row length on the right third.
        DrawFittedText(painter, headRect.adjusted(0, 0, -page.width() / 3, 0),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       pages > 1 ? QStringLiteral("%1（%2/%3）").arg(title).arg(p + 1).arg(pages)
                                 : title);
        DrawFittedText(painter, headRect.adjusted(page.width() * 2 / 3, 0, 0, 0),
                       Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("1 段 %1 秒").arg(rowSeconds));
        painter.drawLine(QLineF(page.left(), page.top() + headHeight * 0.8, page.right(),
                                page.top() + headHeight * 0.8));
        painter.translate(page.left(), page.top() + headHeight);
        painter.scale(scale, scale);
        for (int k = p * perPage; k < std::min(rows, (p + 1) * perPage); ++k) {
            painter.save();
            // Each row's strip goes under the one before it on this page.
            painter.translate(0, (k - p * perPage) * stripHeight);
            // The names, then this row's stretch of the run beside them.
            PaintTimingChartNames(painter, chart, g);
            // The chart is moved left by k rows of time, so row k's stretch begins right of the
            // names; the clip starts at the names' edge, hiding earlier time, and ends after width
            // plus the margin, which for the last row covers only the seconds that remain.
            const double shift = k * rowSeconds * g.pxPerSecond;
            const double width =
                std::min(rowSeconds, chart.lengthMs / 1000.0 - k * rowSeconds) * g.pxPerSecond;
            painter.translate(-shift, 0);
            painter.setClipRect(QRectF(g.nameWidth + shift, 0, width + right, stripHeight));
            PaintTimingChart(painter, chart, g);
            painter.restore();
        }
        painter.restore();
    }
}

// The same pixel test Write makes, so a caller can know before saving.
bool FlowchartFitsPng(const FlowchartLayout& layout) {
    const QSizeF pixels = layout.size * PngScale;
    return pixels.width() * pixels.height() <= double(PngMaxPixels);
}

bool SaveFlowchart(const FlowchartLayout& layout, const PageHead& head, const QString& path,
                   QString* error) {
    const Format format = FormatOf(path);
    // An unknown ending is refused before any file is opened.
    if (format == Format::None) {
        *error = QStringLiteral("フローチャートのファイル名は %1 で終わる名前にしてください: ")
                     .arg(Endings()) +
                 path;
        return false;
    }
    // Both callbacks capture by reference; Write calls one of them before it returns, while layout
    // and head still exist.
    const Paint paint = [&layout](QPainter& p) { PaintFlowchart(p, layout); };
    const PaintPages pages = [&layout, &head](QPainter& p, QPagedPaintDevice& device,
                                              const QRectF& page, double point) {
        PaintFlowchartPages(p, device, page, point, layout, head);
    };
    return Write(format, path, layout.size, head.fileName, paint, pages, error);
}

bool SaveTimingChart(const TimingChart& chart, const QString& title, const QString& path,
                     QString* error) {
    const Format format = FormatOf(path);
    if (format == Format::None) {
        *error = QStringLiteral("タイミングチャートのファイル名は %1 で終わる名前にしてください: ")
                     .arg(Endings()) +
                 path;
        return false;
    }
    // Default geometry for SVG and PNG; the pages build their own.
    const TimingChartGeometry g = TimingChartGeometryOf(chart);
    const Paint paint = [&chart, &g](QPainter& p) {
        // A white background first, so the SVG gets one as well.
        p.fillRect(QRectF(QPointF(0, 0), g.size), Qt::white);
        PaintTimingChart(p, chart, g);
    };
    const PaintPages pages = [&chart, &title](QPainter& p, QPagedPaintDevice& device,
                                              const QRectF& page, double point) {
        PaintTimingChartPages(p, device, page, point, chart, title);
    };
    return Write(format, path, g.size, title, paint, pages, error);
}
