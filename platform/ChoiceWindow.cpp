/*
 * A framed panel with a dark-blue title strip, a close button and a single-selection list; it
 * starts hidden, and the close button raises notification with the index given at construction.
 * Only the title strip and the button are placed here, on every resize.
 */
#include "platform/ChoiceWindow.h"
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

ChoiceWindow::ChoiceWindow(int index, QWidget* parent)
    : QFrame(parent), index_(index), title_(new QLabel(this)), close_(new QToolButton(this)),
      list_(new QListWidget(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    title_->setAutoFillBackground(true);
    QPalette p = title_->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 128));
    p.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(p);
    title_->setIndent(4);
    close_->setText(QStringLiteral("×"));
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setAutoRaise(true);
    connect(close_, &QToolButton::clicked, this, [this] { emit notification(index_); });
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    hide();
}

QString ChoiceWindow::title() const {
    return title_->text();
}

void ChoiceWindow::setTitle(const QString& title) {
    title_->setText(title);
}

void ChoiceWindow::setFontSize(int points) {
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
}

// The title bar fills the strip above the list, whose place the layout sets.
void ChoiceWindow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int bar = 18;
    // An 18-unit bar 2 in from the frame: the title takes the width less the button, and the
    // button sits at the right edge.
    title_->setGeometry(2, 2, width() - 4 - bar, bar);
    close_->setGeometry(width() - 2 - bar, 2, bar, bar);
}
