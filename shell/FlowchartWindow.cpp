/*
 * A top-level window that draws the stored program as a flowchart in a zoomable scroll area and
 * can save or print it. followProgram lays the chart out again only when the store's lines differ
 * from those shown, or when no boxes exist. It then calls followRun, which turns the list's
 * current row into the running box and scrolls to it. The canvas's paint function reads layout_,
 * running_ and the list's highlight colour on every repaint. scale() combines the fixed Zoom with
 * the zoom menu's factor and serves painting, canvas size and scrolling alike.
 */
#include "shell/FlowchartWindow.h"
#include "model/ProgramStore.h"
#include "pictures/draw/FlowchartPainter.h"
#include "platform/ColourValue.h"
#include "platform/ListBoxEx.h"
#include "shell/PictureCanvas.h"
#include "shell/PictureZoom.h"
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

FlowchartWindow::FlowchartWindow(const ProgramStore& store, ListBoxEx& list, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), list_(list) {
    setObjectName(QStringLiteral("frmFlowchart"));
    setWindowTitle(QStringLiteral("フローチャート"));
    canvas_ = new PictureCanvas;
    canvas_->setObjectName(QStringLiteral("picFlowchart"));
    // Scaling first lets the flowchart painter work in layout units; the clip rectangle is taken
    // after scaling, so it is in the same units as the boxes.
    canvas_->paint = [this](QPainter& p) {
        p.scale(scale(), scale());
        PaintFlowchart(p, layout_, running_, ColourFromValue(list_.highlight()),
                       p.clipBoundingRect());
    };
    scroll_ = new QScrollArea;
    scroll_->setWidget(canvas_);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Base);
    auto* save = new QPushButton(QStringLiteral("保存..."));
    save->setObjectName(QStringLiteral("cmdSave"));
    save->setToolTip(QStringLiteral("PNG、SVG、PDF のファイルにする"));
    auto* print = new QPushButton(QStringLiteral("印刷..."));
    print->setObjectName(QStringLiteral("cmdPrint"));
    zoom_ = new PictureZoom(this, scroll_);
    // Each zoom change resizes the canvas so the scroll area matches the new scale.
    connect(zoom_, &PictureZoom::changed, this, &FlowchartWindow::sizeCanvas);
    auto* size = new QToolButton;
    size->setObjectName(QStringLiteral("cmdSize"));
    size->setText(QStringLiteral("大きさ"));
    size->setMenu(zoom_->menu());
    size->setPopupMode(QToolButton::InstantPopup);
    chkLoops = new QCheckBox(QStringLiteral("ループ記号"));
    chkLoops->setToolTip(
        QStringLiteral("カウンタの繰り返しを「ループ 4回」…「ループ端」の記号で描く"));
    // Clearing the layout empties its box list, which makes followProgram lay out again even
    // though the program lines are unchanged.
    connect(chkLoops, &QCheckBox::toggled, this, [this] {
        layout_ = {};
        followProgram();
    });
    connect(save, &QPushButton::clicked, this, &FlowchartWindow::save);
    connect(print, &QPushButton::clicked, this, &FlowchartWindow::print);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(size);
    buttons->addWidget(chkLoops);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(print);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_);
    layout->addLayout(buttons);
    // Every change of the list's selection during a run moves the filled box.
    connect(&list_, &QListWidget::currentRowChanged, this, &FlowchartWindow::followRun);
    followProgram();
    // The width fits the layout at the current scale plus 60 pixels for the frame and scroll bar;
    // a layout 300 units wide at 100 % gives 300 × 1.4 + 60 = 480.
    resize(qRound(layout_.size.width() * scale()) + 60, 640);
}

void FlowchartWindow::followProgram() {
    // The empty-box test also covers the first call, when shown_ and the store may both be empty
    // and would compare equal.
    if (store_.entries() != shown_ || layout_.boxes.isEmpty()) {
        shown_ = store_.entries();
        layout_ = layoutFlowchart(shown_, FlowOptions{chkLoops->isChecked()});
        // The old running index refers to the old layout's boxes, so it is dropped and followRun
        // chooses again.
        running_ = -1;
        sizeCanvas();
    }
    followRun();
}

void FlowchartWindow::followRun() {
    // The list is highlighted in the idle colour unless a program (or a my-command) runs.
    const int row = list_.currentIndex();
    const int box =
        list_.highlight() != Colour::HighlightIdle && row >= 0 ? layout_.boxOfLine(row + 1) : -1;
    // With the same box still running, the repaint and the scroll are skipped.
    if (box == running_)
        return;
    running_ = box;
    canvas_->update();
    // ensureVisible works in canvas pixels, so the box centre is scaled; the vertical margin of
    // one box height keeps the whole box in view, not only its centre.
    if (box >= 0 && isVisible()) {
        const QRectF r = layout_.boxes.at(box).rect;
        scroll_->ensureVisible(qRound(r.center().x() * scale()), qRound(r.center().y() * scale()),
                               0, qRound(r.height() * scale()));
    }
}

double FlowchartWindow::scale() const {
    return Zoom * zoom_->factor();
}

void FlowchartWindow::sizeCanvas() {
    // A fixed size lets the scroll area show scroll bars whenever the scaled layout is larger than
    // its view.
    canvas_->setFixedSize((layout_.size * scale()).toSize());
    canvas_->update();
}

void FlowchartWindow::save() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("フローチャートの保存"), QString(),
                                     QStringLiteral("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    // Without a head provider, the page head is default-constructed; the error text from
    // SaveFlowchart is shown on failure.
    if (!SaveFlowchart(layout_, head ? head() : PageHead{}, path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

void FlowchartWindow::print() {
    QPrinter printer;
    // A4 portrait is only the preset; the print dialog may still change it.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    // The page rectangle is in device pixels and resolution / 72 converts points into them; at 600
    // dpi the factor is about 8.33.
    PaintFlowchartPages(painter, printer,
                        QRectF(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size()),
                        printer.resolution() / 72.0, layout_, head ? head() : PageHead{});
}
