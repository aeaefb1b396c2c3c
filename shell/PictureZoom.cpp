/*
 * Holds one picture window's drawing factor, base times zoom, and signals changed() so the window
 * redraws. Shortcuts, the "大きさ" menu and Ctrl+wheel over the scroll area's viewport all lead to
 * setZoom. setZoom clamps to Smallest..Largest and keeps the point at the centre of the view in
 * place. The base comes from outside through setBase.
 */
#include "shell/PictureZoom.h"
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// Each step multiplies or divides by 1.25: 1.0 goes to 1.25, then 1.5625, so stepping never lands
// exactly on 150 % or 300 % from the menu.
constexpr double Step = 1.25;
} // namespace

PictureZoom::PictureZoom(QWidget* window, QScrollArea* scroll)
    : QObject(window), scroll_(scroll), menu_(new QMenu(QStringLiteral("大きさ"), window)) {
    scroll_->viewport()->installEventFilter(this);
    for (const auto& [keys, act] :
         {std::pair{QKeySequence(QKeySequence::ZoomIn), &PictureZoom::zoomIn},
          std::pair{QKeySequence(Qt::CTRL | Qt::Key_Equal), &PictureZoom::zoomIn},
          std::pair{QKeySequence(QKeySequence::ZoomOut), &PictureZoom::zoomOut}}) {
        auto* shortcut = new QShortcut(keys, window);
        connect(shortcut, &QShortcut::activated, this, act);
    }
    auto* reset = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), window);
    connect(reset, &QShortcut::activated, this, [this] { setZoom(1.0); });

    QAction* in = menu_->addAction(QStringLiteral("拡大"), this, &PictureZoom::zoomIn);
    in->setShortcut(QKeySequence::ZoomIn);
    QAction* out = menu_->addAction(QStringLiteral("縮小"), this, &PictureZoom::zoomOut);
    out->setShortcut(QKeySequence::ZoomOut);
    menu_->addSeparator();
    for (int percent : {50, 75, 100, 150, 200, 300}) {
        QAction* a = menu_->addAction(QStringLiteral("%1 %").arg(percent), this,
                                      [this, percent] { setZoom(percent / 100.0); });
        if (percent == 100)
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    }
    // The menu's shortcuts are only shown: the window's own shortcuts answer the keys.
    for (QAction* a : menu_->actions())
        a->setShortcutContext(Qt::WidgetShortcut);
}

void PictureZoom::setZoom(double zoom) {
    // The clamp comes before the equality test: zoomIn at 4.0 asks for 5.0, which clamps to 4.0,
    // so nothing changes and nothing is emitted.
    zoom = std::clamp(zoom, Smallest, Largest);
    if (std::abs(zoom - zoom_) < 1e-9)
        return;
    // The point in the middle of the view stays in the middle.
    const double ratio = zoom / zoom_;
    QScrollBar* h = scroll_->horizontalScrollBar();
    QScrollBar* v = scroll_->verticalScrollBar();
    const double cx = h->value() + scroll_->viewport()->width() / 2.0;
    const double cy = v->value() + scroll_->viewport()->height() / 2.0;
    zoom_ = zoom;
    // changed() comes before the scroll bars move, so a window that resizes its canvas on it has
    // already widened their ranges. Example: a 400-wide view at value 0 going from 1.0 to 2.0 has
    // cx 200, giving the new value 200*2 - 200 = 200.
    emit changed();
    h->setValue(qRound(cx * ratio - scroll_->viewport()->width() / 2.0));
    v->setValue(qRound(cy * ratio - scroll_->viewport()->height() / 2.0));
}

void PictureZoom::setBase(double base) {
    if (base <= 0 || std::abs(base - base_) < 1e-9)
        return;
    base_ = base;
    emit changed();
}

void PictureZoom::zoomIn() {
    setZoom(zoom_ * Step);
}

void PictureZoom::zoomOut() {
    setZoom(zoom_ / Step);
}

bool PictureZoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A purely horizontal wheel gives 0: nothing zooms, but the event is still consumed.
            const int delta = wheel->angleDelta().y();
            if (delta > 0)
                zoomIn();
            else if (delta < 0)
                zoomOut();
            // Consuming the event keeps the scroll area from also scrolling on Ctrl+wheel.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
