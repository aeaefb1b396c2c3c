#include "shell/FlowchartWindow.h"
#include "model/ProgramStore.h"
#include "pictures/draw/FlowchartPainter.h"
#include "platform/ColourValue.h"
#include "platform/ListBoxEx.h"
#include "shell/PictureCanvas.h"
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

FlowchartWindow::FlowchartWindow(const ProgramStore& store, ListBoxEx& list, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), list_(list) {
    setObjectName(QStringLiteral("frmFlowchart"));
    setWindowTitle(QStringLiteral("フローチャート"));
    canvas_ = new PictureCanvas;
    canvas_->setObjectName(QStringLiteral("picFlowchart"));
    canvas_->paint = [this](QPainter& p) {
        p.scale(Zoom, Zoom);
        PaintFlowchart(p, layout_, running_, ColourFromValue(list_.highlight()));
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
    connect(save, &QPushButton::clicked, this, &FlowchartWindow::save);
    connect(print, &QPushButton::clicked, this, &FlowchartWindow::print);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(print);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_);
    layout->addLayout(buttons);
    connect(&list_, &QListWidget::currentRowChanged, this, &FlowchartWindow::followRun);
    followProgram();
    resize(qRound(layout_.size.width() * Zoom) + 60, 640);
}

void FlowchartWindow::followProgram() {
    if (store_.entries() != shown_ || layout_.boxes.isEmpty()) {
        shown_ = store_.entries();
        layout_ = layoutFlowchart(shown_);
        canvas_->setFixedSize((layout_.size * Zoom).toSize());
        running_ = -1;
        canvas_->update();
    }
    followRun();
}

void FlowchartWindow::followRun() {
    // The list is highlighted in the idle colour unless a program (or a my-command) runs.
    const int row = list_.currentIndex();
    const int box =
        list_.highlight() != Colour::HighlightIdle && row >= 0 ? layout_.boxOfLine(row + 1) : -1;
    if (box == running_)
        return;
    running_ = box;
    canvas_->update();
    if (box >= 0 && isVisible()) {
        const QRectF r = layout_.boxes.at(box).rect;
        scroll_->ensureVisible(qRound(r.center().x() * Zoom), qRound(r.center().y() * Zoom), 0,
                               qRound(r.height() * Zoom));
    }
}

void FlowchartWindow::save() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("フローチャートの保存"), QString(),
                                     QStringLiteral("PNG (*.png);;SVG (*.svg);;PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveFlowchart(layout_, head ? head() : PageHead{}, path, &error))
        QMessageBox::warning(this, windowTitle(), error);
}

void FlowchartWindow::print() {
    QPrinter printer;
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    PaintFlowchartPage(painter,
                       QRectF(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size()),
                       layout_, head ? head() : PageHead{});
}
