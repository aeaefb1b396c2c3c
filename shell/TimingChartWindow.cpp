#include "shell/TimingChartWindow.h"
#include "interpreter/TimingRecord.h"
#include "pictures/draw/PictureFiles.h"
#include "pictures/draw/TimingChartPainter.h"
#include "shell/PictureCanvas.h"
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

TimingChartWindow::TimingChartWindow(const TimingRecord& record, QWidget* parent)
    : QWidget(parent, Qt::Window), record_(record) {
    setObjectName(QStringLiteral("frmTimingChart"));
    setWindowTitle(QStringLiteral("タイミングチャート"));
    canvas_ = new PictureCanvas;
    canvas_->setObjectName(QStringLiteral("picTimingChart"));
    canvas_->paint = [this](QPainter& p) {
        const TimingChart chart = TimingChartOf(record_, BoardRowNames());
        PaintTimingChart(p, chart, TimingChartGeometryOf(chart, PxPerSecond));
    };
    scroll_ = new QScrollArea;
    scroll_->setWidget(canvas_);
    scroll_->setBackgroundRole(QPalette::Base);
    auto* note = new QLabel(QStringLiteral("実行するたびに、その実行の出力と入力を記録します。"));
    auto* save = new QPushButton(QStringLiteral("保存..."));
    save->setObjectName(QStringLiteral("cmdSave"));
    save->setToolTip(QStringLiteral("PNG か SVG のファイルにする"));
    connect(save, &QPushButton::clicked, this, &TimingChartWindow::save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(note, 1);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_);
    layout->addLayout(buttons);
    // The run goes on inside the interpreter's waits, where the event loop runs: a look ten
    // times a second keeps the chart moving without a word from the interpreter.
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &TimingChartWindow::follow);
    follow();
    resize(760, 400);
}

void TimingChartWindow::follow() {
    const qint64 length = record_.lengthMs();
    if (record_.revision() == shownRevision_ && length == shownLength_)
        return;
    shownRevision_ = record_.revision();
    shownLength_ = length;
    const TimingChart chart = TimingChartOf(record_, BoardRowNames());
    const TimingChartGeometry g = TimingChartGeometryOf(chart, PxPerSecond);
    canvas_->setFixedSize(g.size.toSize());
    canvas_->update();
    if (record_.running())
        scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->maximum());
}

void TimingChartWindow::showEvent(QShowEvent* event) {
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
                                     QStringLiteral("PNG (*.png);;SVG (*.svg)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveTimingChart(TimingChartOf(record_, BoardRowNames()), windowTitle(), path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}
