/*
 * Shows a hand-in as two pictures side by side: its flowchart on one white sheet, and on the other
 * the timing chart of its check run with the model's chart in grey beneath it. setHandIn lays out
 * the flowchart and builds the greyed model chart when the assignment compares. It then either
 * waits while checking or passes the run to setRun, which turns the run into a chart or into a
 * note on why there is none. Each change ends in sizeSheets, which fixes each sheet's size from
 * the zoomed layout and chart sizes so the scroll areas know what to scroll. The sheets' paint
 * callbacks read layout_, chart_ and modelChart_ only at paint time.
 */
#include "tools/HandInPreview.h"
#include "pictures/draw/FlowchartPainter.h"
#include "pictures/draw/PictureFont.h"
#include "tools/zekosim/Check.h"
#include "tools/zekosim/CrossingChart.h"
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <functional>

namespace {

// Height, in unzoomed chart units, of the band that holds the model's caption; paintCharts draws
// into it and sizeSheets adds it, so the two must use the same value.
constexpr double CaptionHeight = 20;

// A white sheet that paints what it is told to, at the size it is given.
class Sheet : public QWidget {
public:
    // Called on every repaint after the white fill and the clip are set; while it is empty the
    // sheet stays plain white.
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setClipRect(event->rect()); // a long chart draws only the part shown
        if (paint)
            paint(painter);
    }
};

// The scroll area takes ownership of the sheet. The sheet keeps its fixed size and sits at the top
// left instead of being centred when it is smaller than the view.
QScrollArea* ScrollFor(QWidget* sheet) {
    auto* area = new QScrollArea;
    area->setWidget(sheet);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setBackgroundRole(QPalette::Base);
    return area;
}

// The model's chart in one grey, without conflict marks: the hand-in's is the one to read.
TimingChart Greyed(TimingChart chart) {
    // One grey per row, so the colour list is as long as rows; a three-row chart gets three
    // identical greys.
    chart.colours = QList<QColor>(chart.rows.size(), QColor(160, 160, 160));
    chart.marks.clear();
    return chart;
}

} // namespace

HandInPreview::HandInPreview(QWidget* parent) : QWidget(parent) {
    auto* flow = new Sheet;
    flow->setObjectName(QStringLiteral("picHandInFlowchart"));
    // clipBoundingRect is read after the scale, so the exposed area comes back in layout
    // coordinates and only that part of the flowchart is drawn.
    flow->paint = [this](QPainter& p) {
        p.scale(FlowZoom, FlowZoom);
        PaintFlowchart(p, layout_, -1, QColor(), p.clipBoundingRect());
    };
    auto* charts = new Sheet;
    charts->setObjectName(QStringLiteral("picHandInChart"));
    charts->paint = [this](QPainter& p) { paintCharts(p); };
    flowSheet_ = flow;
    chartSheet_ = charts;
    flowArea_ = ScrollFor(flowSheet_);
    chartArea_ = ScrollFor(chartSheet_);
    note_ = new QLabel;
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The flowchart is tall and narrow, the charts wide: side by side.
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(flowArea_);
    split->addWidget(chartArea_);
    // A 1:2 stretch gives the chart pane twice the flowchart's share of any extra width; setSizes
    // sets the starting 200/400 split.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setSizes({200, 400});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split, 1);
    layout->addWidget(note_);
    // With nothing set yet, both sheets start at 1×1.
    sizeSheets();
}

HandInPreview::~HandInPreview() = default;

void HandInPreview::clear() {
    // setHandIn starts from here, so nothing of the previous hand-in survives; running_ going
    // false means no run is reported as in progress.
    layout_ = {};
    chart_ = {};
    modelChart_ = {};
    running_ = false;
    path_.clear();
    note_->clear();
    sizeSheets();
}

void HandInPreview::setHandIn(const QStringList& lines, const QString& path,
                              const Assignment& assignment, std::shared_ptr<const ModelRun> model,
                              std::shared_ptr<const CheckReport> run, bool checking) {
    clear();
    layout_ = layoutFlowchart(lines);
    path_ = path;
    // The grey chart exists only for Compare assignments whose model run has no problem text;
    // otherwise modelChart_ stays empty and paintCharts draws no grey chart.
    if (assignment.kind == Assignment::Kind::Compare && model && model->problem.isEmpty())
        modelChart_ = Greyed(CrossingChart(model->record, model->endedMs));
    // While checking, only the flowchart and the grey model chart show; the caller later brings
    // the result through setRun, which clears running_.
    if (checking) {
        running_ = true;
        note_->setText(QStringLiteral("タイムチャートを作っています…"));
        sizeSheets();
        return;
    }
    setRun(run);
}

void HandInPreview::setRun(const std::shared_ptr<const CheckReport>& run) {
    running_ = false;
    chart_ = {};
    // The checks run in order: a file that could not be saved explains the missing chart first, a
    // null run leaves no note, and a run that did not execute shows its reason. Only a run that
    // ran produces chart_.
    if (path_.isEmpty())
        note_->setText(
            QStringLiteral("タイムチャートはありません（ファイルに保存できませんでした）"));
    else if (!run)
        note_->clear();
    else if (!run->ran())
        note_->setText(
            QStringLiteral("タイムチャートはありません（%1）").arg(FromCore(run->reason())));
    else {
        chart_ = CrossingChart(run->record, run->endedMs);
        note_->clear();
    }
    sizeSheets();
}

QString HandInPreview::note() const {
    return note_->text();
}

// The hand-in's chart on top, the model's under it on the same time axis.
void HandInPreview::paintCharts(QPainter& painter) const {
    // The first chart with rows fixes g, which sizes the hand-in chart and the caption's width.
    // The model chart is drawn with its own geometry at the same PxPerSecond, so both charts share
    // a time scale.
    const TimingChart& top = chart_.rows.isEmpty() ? modelChart_ : chart_;
    if (top.rows.isEmpty())
        return;
    const TimingChartGeometry g = TimingChartGeometryOf(top, PxPerSecond);
    painter.scale(ChartZoom, ChartZoom);
    // With no hand-in chart, y stays 0 and the caption and model chart start at the top.
    double y = 0;
    if (!chart_.rows.isEmpty()) {
        PaintTimingChart(painter, chart_, g);
        y = g.size.height();
    }
    if (modelChart_.rows.isEmpty())
        return;
    painter.setPen(QColor(120, 120, 120));
    painter.setFont(PictureFont(12));
    painter.drawText(QRectF(4, y, g.size.width(), CaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("お手本"));
    // Moves past the hand-in chart and the caption band; a hand-in chart 100 units tall puts the
    // model chart at y = 120 before ChartZoom.
    painter.translate(0, y + CaptionHeight);
    PaintTimingChart(painter, modelChart_, TimingChartGeometryOf(modelChart_, PxPerSecond));
}

void HandInPreview::sizeSheets() {
    // expandedTo keeps each sheet at least 1×1 when it has nothing to show.
    flowSheet_->setFixedSize((layout_.size * FlowZoom).toSize().expandedTo(QSize(1, 1)));
    QSizeF charts;
    // The width is that of the widest chart, and the height is the sum of both plus the caption
    // band when the model chart is present. Hand-in 300×100 and model 250×80 give 300×200, and
    // ×0.8 makes a 240×160 sheet.
    for (const TimingChart* c : {&chart_, &modelChart_}) {
        if (c->rows.isEmpty())
            continue;
        const QSizeF size = TimingChartGeometryOf(*c, PxPerSecond).size;
        charts = QSizeF(std::max(charts.width(), size.width()),
                        charts.height() + size.height() + (c == &modelChart_ ? CaptionHeight : 0));
    }
    chartSheet_->setFixedSize((charts * ChartZoom).toSize().expandedTo(QSize(1, 1)));
    flowSheet_->update();
    chartSheet_->update();
}
