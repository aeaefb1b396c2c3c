#include "pictures/draw/PictureFiles.h"
#include "pictures/Flowchart.h"
#include "pictures/draw/FlowchartPainter.h"
#include "pictures/draw/PictureFont.h"
#include "pictures/draw/TimingChartPainter.h"
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <functional>

namespace {

constexpr double PngScale = 2.0; // pixels per unit: sharp on a projector and in print

enum class Format { Svg, Png, Pdf, None };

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

// One picture of size units into the file, written whole or not at all.
bool Write(Format format, const QString& path, const QSizeF& size, const QString& title,
           const Paint& paint, const Paint& page, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("書き込めません: ") + path;
        return false;
    }
    if (format == Format::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), size));
        svg.setTitle(title);
        QPainter painter(&svg);
        paint(painter);
    } else if (format == Format::Png) {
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
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        QPainter painter(&pdf);
        page(painter);
    }
    if (!file.commit()) {
        *error = QStringLiteral("書き込めません: ") + path;
        return false;
    }
    return true;
}

QString Endings(bool pdf) {
    return pdf ? QStringLiteral(".svg, .png, .pdf") : QStringLiteral(".svg, .png");
}

} // namespace

void PaintFlowchartPage(QPainter& painter, const QRectF& page, const FlowchartLayout& layout,
                        const PageHead& head) {
    painter.save();
    // The head: the file name left, the class right, a rule under them; 4 % of the page.
    const double headHeight = page.height() * 0.04;
    painter.setFont(PictureFont(headHeight * 0.45));
    painter.setPen(Qt::black);
    const QRectF headRect(page.left(), page.top(), page.width(), headHeight * 0.7);
    DrawFittedText(painter, headRect.adjusted(0, 0, -page.width() / 2, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, head.fileName);
    DrawFittedText(painter, headRect.adjusted(page.width() / 2, 0, 0, 0),
                   Qt::AlignRight | Qt::AlignVCenter, head.className);
    painter.drawLine(QLineF(page.left(), page.top() + headHeight * 0.8, page.right(),
                            page.top() + headHeight * 0.8));
    const QRectF room = page.adjusted(0, headHeight, 0, 0);
    const double scale =
        std::min({room.width() / layout.size.width(), room.height() / layout.size.height(),
                  // Never larger than a text of about 12 points.
                  room.width() / (FlowEm * 40)});
    painter.translate(room.center().x() - layout.size.width() * scale / 2, room.top());
    painter.scale(scale, scale);
    PaintFlowchart(painter, layout);
    painter.restore();
}

bool SaveFlowchart(const FlowchartLayout& layout, const PageHead& head, const QString& path,
                   QString* error) {
    const Format format = FormatOf(path);
    if (format == Format::None) {
        *error = QStringLiteral("フローチャートのファイル名は %1 で終わる名前にしてください: ")
                     .arg(Endings(true)) +
                 path;
        return false;
    }
    const Paint paint = [&layout](QPainter& p) { PaintFlowchart(p, layout); };
    const Paint page = [&layout, &head](QPainter& p) {
        PaintFlowchartPage(p, QRectF(0, 0, p.device()->width(), p.device()->height()), layout,
                           head);
    };
    return Write(format, path, layout.size, head.fileName, paint, page, error);
}

bool SaveTimingChart(const TimingChart& chart, const QString& title, const QString& path,
                     QString* error) {
    const Format format = FormatOf(path);
    if (format == Format::None || format == Format::Pdf) {
        *error = QStringLiteral("タイミングチャートのファイル名は %1 で終わる名前にしてください: ")
                     .arg(Endings(false)) +
                 path;
        return false;
    }
    const TimingChartGeometry g = TimingChartGeometryOf(chart);
    const Paint paint = [&chart, &g](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), g.size), Qt::white);
        PaintTimingChart(p, chart, g);
    };
    return Write(format, path, g.size, title, paint, paint, error);
}
