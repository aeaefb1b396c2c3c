/*
 * Draws the opening animation as an outline over the screen. AnimationFrame places each edge of r
 * between its opposite edge (t = 0) and itself (t = 1). AnimateOutline shows a frameless overlay
 * over r that takes no input and redraws that frame about every 15 ms until the duration has
 * passed. Meanwhile it lets only non-input events through, so the outline gets painted while the
 * caller waits.
 */
#include "shell/AnimateSplash.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QWidget>

QRect AnimationFrame(const QRect& r, double t) {
    // Start: left = right edge, top = bottom edge, and the other way round.
    const auto lerp = [t](int from, int to) { return int(from + (to - from) * t + 0.5); };
    const int left = lerp(r.right(), r.left());
    const int right = lerp(r.left(), r.right());
    const int top = lerp(r.bottom(), r.top());
    const int bottom = lerp(r.top(), r.bottom());
    // Before t = 0.5 the interpolated left still lies right of the interpolated right;
    // normalized() swaps them so the rectangle is valid.
    return QRect(QPoint(left, top), QPoint(right, bottom)).normalized();
}

namespace {
class OutlineOverlay : public QWidget {
public:
    explicit OutlineOverlay(const QRect& area)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(area);
    }
    QRect outline;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(QColor(0, 0, 128), 2));
        // The outline is held in screen coordinates, so it is shifted by the overlay's own
        // position; shrinking it by one pixel keeps the 2-pixel pen inside the overlay.
        p.drawRect(outline.translated(-geometry().topLeft()).adjusted(1, 1, -1, -1));
    }
};
} // namespace

void AnimateOutline(const QRect& r, int durationMs) {
    if (durationMs <= 0 || r.isEmpty())
        return;
    OutlineOverlay overlay(r);
    overlay.outline = AnimationFrame(r, 0);
    overlay.show();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < durationMs) {
        overlay.outline = AnimationFrame(r, double(clock.elapsed()) / durationMs);
        overlay.update();
        // Only painting goes on meanwhile: the window is still loading.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Without the pause the loop would spin the processor. Because the loop stops once the
        // time is up, the exact t = 1 frame may never be drawn.
        QThread::msleep(15);
    }
}
