/*
 * Shows a TimingRecord as a chart in its own window, split into a fixed column of row names and a
 * scrolling time axis. Both canvases rebuild the chart from the record on each paint and share one
 * geometry, which the zoom factor scales. follow compares the record's revision and length with
 * what was last shown; it is polled by a timer only while the window is visible. When something
 * changed, it resizes the canvases to the zoomed geometry and, during a run, scrolls to the newest
 * time.
 */
#include "shell/TimingChartWindow.h"
#include "interpreter/TimingRecord.h"
#include "pictures/draw/PictureFiles.h"
#include "pictures/draw/TimingChartPainter.h"
#include "shell/PictureCanvas.h"
#include "shell/PictureZoom.h"
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TimingChartWindow::TimingChartWindow(const TimingRecord& record, QWidget* parent)
    : QWidget(parent, Qt::Window), record_(record) {
    setObjectName(QStringLiteral("frmTimingChart"));
    setWindowTitle(QStringLiteral("タイミングチャート"));
    // The rows' names stand still at the left; the time axis scrolls beside them.
    canvas_ = new PictureCanvas;
    canvas_->setObjectName(QStringLiteral("picTimingChart"));
    // After scaling, the shift by nameWidth is in chart units: with nameWidth 80 at factor 2 the
    // chart moves 160 pixels left, so its own name column falls outside this canvas.
    canvas_->paint = [this](QPainter& p) {
        const TimingChart chart = TimingChartOf(record_, BoardRowNames());
        const TimingChartGeometry g = geometry(chart);
        p.scale(zoom_->factor(), zoom_->factor());
        p.translate(-g.nameWidth, 0);
        PaintTimingChart(p, chart, g);
    };
    names_ = new PictureCanvas;
    names_->setObjectName(QStringLiteral("picTimingChartNames"));
    names_->paint = [this](QPainter& p) {
        const TimingChart chart = TimingChartOf(record_, BoardRowNames());
        // The shift comes before the scale because the scroll bar's value is already in screen
        // pixels; it keeps the names level with the scrolled rows.
        p.translate(0, -scroll_->verticalScrollBar()->value());
        p.scale(zoom_->factor(), zoom_->factor());
        PaintTimingChartNames(p, chart, geometry(chart));
    };
    scroll_ = new QScrollArea;
    scroll_->setWidget(canvas_);
    scroll_->setBackgroundRole(QPalette::Base);
    // The names sit outside the scroll area, so they must repaint themselves whenever the rows
    // scroll vertically.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, names_,
            qOverload<>(&QWidget::update));
    zoom_ = new PictureZoom(this, scroll_);
    connect(zoom_, &PictureZoom::changed, this, [this] {
        // Resetting the shown length gets follow past its early return, so the sizes are redone
        // for the new factor even though the record has not changed.
        shownLength_ = -1;
        follow();
    });
    auto* size = new QToolButton;
    size->setObjectName(QStringLiteral("cmdSize"));
    size->setText(QStringLiteral("大きさ"));
    size->setMenu(zoom_->menu());
    size->setPopupMode(QToolButton::InstantPopup);
    auto* note = new QLabel(QStringLiteral("実行するたびに、その実行の出力と入力を記録します。"));
    auto* save = new QPushButton(QStringLiteral("保存..."));
    save->setObjectName(QStringLiteral("cmdSave"));
    save->setToolTip(QStringLiteral("PNG、SVG か A4 の PDF（30 秒ずつの段）のファイルにする"));
    connect(save, &QPushButton::clicked, this, &TimingChartWindow::save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(size);
    buttons->addWidget(note, 1);
    buttons->addWidget(save);
    auto* picture = new QHBoxLayout;
    picture->setSpacing(0);
    picture->addWidget(names_);
    picture->addWidget(scroll_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(picture);
    layout->addLayout(buttons);
    // The run goes on inside the interpreter's waits, where the event loop runs: a look ten
    // times a second keeps the chart moving without a word from the interpreter.
    timer_ = new QTimer(this);
    // 100 ms gives the ten looks a second; showEvent and hideEvent start and stop the timer.
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &TimingChartWindow::follow);
    // Sizes the canvases once before the window is first shown.
    follow();
    resize(760, 400);
}

TimingChartGeometry TimingChartWindow::geometry(const TimingChart& chart) const {
    // The geometry is always taken at PxPerSecond; the zoom is applied by the painter and by
    // follow, not here.
    return TimingChartGeometryOf(chart, PxPerSecond, false);
}

void TimingChartWindow::follow() {
    const qint64 length = record_.lengthMs();
    // A new revision means new data; a longer length means a run that is still going. With
    // neither, nothing is rebuilt.
    if (record_.revision() == shownRevision_ && length == shownLength_)
        return;
    shownRevision_ = record_.revision();
    shownLength_ = length;
    const TimingChart chart = TimingChartOf(record_, BoardRowNames());
    const TimingChartGeometry g = geometry(chart);
    const double f = zoom_->factor();
    // The canvas leaves out the name column: a chart 1580 wide with nameWidth 80 at factor 1.5
    // gives a canvas (1580 − 80) × 1.5 = 2250 pixels wide.
    canvas_->setFixedSize(QSizeF((g.size.width() - g.nameWidth) * f, g.size.height() * f).toSize());
    names_->setFixedWidth(qRound(g.nameWidth * f));
    canvas_->update();
    names_->update();
    if (record_.running())
        scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->maximum());
}

void TimingChartWindow::showEvent(QShowEvent* event) {
    // Catches up on changes made while the window was hidden, before the timer's first tick.
    follow();
    timer_->start();
    QWidget::showEvent(event);
}

void TimingChartWindow::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void TimingChartWindow::save() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("タイミングチャートの保存"), QString(),
                                     QStringLiteral("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    // The chart is rebuilt from the record at the moment of saving, so a save during a run takes
    // what has been recorded so far.
    if (!SaveTimingChart(TimingChartOf(record_, BoardRowNames()), windowTitle(), path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}
