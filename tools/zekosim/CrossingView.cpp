/*
 * A widget that draws the crossing in a 400-unit square scene, scaled to the largest centred
 * square the widget allows. Setters store the light word, the warning, the dark heads and the
 * button state, and repaint only when a value changes. paintEvent draws the roads and crosswalks,
 * then the traffic's cars and walkers, then the three heads lit from the word, then the push
 * button and, when shown, the warning frame and banner. advance moves the traffic using the
 * current word. Presses and releases on the button become signals.
 */
#include "tools/zekosim/CrossingView.h"
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// The scene is 400 x 400 units, scaled to the widget.
constexpr double Scene = Traffic::Scene;
// Each colour is shared across heads. Green, the last case, falls through to the return, as any
// other value does.
QColor LitColour(Light light) {
    switch (light) {
    case Light::ARed:
    case Light::BRed:
    case Light::WalkRed:
        return QColor(255, 40, 40);
    case Light::AYellow:
    case Light::BYellow:
        return QColor(255, 190, 0);
    case Light::AGreen:
    case Light::BGreen:
    case Light::WalkGreen:
        break;
    }
    return QColor(0, 200, 140);
}

QColor DarkColour(Light light) {
    // The unlit lamp is the lit colour at a quarter of its brightness, so each lamp keeps its hue
    // when dark.
    return LitColour(light).darker(400);
}

// Cars pick from these by colour modulo 5.
const QColor CarColours[] = {QColor(30, 90, 200), QColor(230, 230, 230), QColor(200, 60, 40),
                             QColor(40, 40, 40), QColor(240, 200, 40)};

} // namespace

CrossingView::CrossingView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 320);
    // The widget claims to paint every pixel, which is why paintEvent first fills the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CrossingView::setLights(quint8 word) {
    if (word_ == word)
        return;
    word_ = word;
    update();
}

void CrossingView::setWarning(bool shown, const QList<Head>& heads, const QStringList& reasons) {
    if (warning_ == shown && marked_ == heads && reasons_ == reasons)
        return;
    warning_ = shown;
    // Hiding the warning clears the stored heads and reasons, so nothing stays framed.
    marked_ = shown ? heads : QList<Head>{};
    reasons_ = shown ? reasons : QStringList{};
    update();
}

void CrossingView::setDarkHeads(const QList<Head>& heads) {
    if (dark_ == heads)
        return;
    dark_ = heads;
    update();
}

void CrossingView::setButtonLit(bool lit) {
    if (buttonLit_ == lit)
        return;
    buttonLit_ = lit;
    update();
}

// For an 800 by 500 widget, side is 500 and the scale is 1.25. The scene moves 150 right to centre
// it.
QTransform CrossingView::toWidget() const {
    const double side = std::min(width(), height());
    const double scale = side / Scene;
    QTransform t;
    t.translate((width() - side) / 2.0, (height() - side) / 2.0);
    t.scale(scale, scale);
    return t;
}

QRectF CrossingView::sceneHead(Head head) {
    switch (head) {
    case Head::A:
        return {252, 92, 84, 30};
    case Head::B:
        return {64, 278, 84, 30};
    case Head::Walk:
        break;
    }
    return {104, 50, 30, 58};
}

QRectF CrossingView::sceneLamp(Light light) {
    // Car heads lie flat, 青 黄 赤 from the left; the pedestrians' head stands, 赤 on top.
    switch (light) {
    case Light::WalkRed:
        return {107, 53, 24, 24};
    case Light::WalkGreen:
        return {107, 81, 24, 24};
    default:
        break;
    }
    // Values below 3 belong to head A. Green goes to slot 0, so for head A the lamp whose value
    // modulo 3 is 0 lies at 252 + 3 + 54 = 309. Three 24-unit lamps at a 27-unit pitch end 81
    // units in, inside the 84-unit head.
    const bool a = int(light) < 3;
    const QRectF head = sceneHead(a ? Head::A : Head::B);
    const int colour = int(light) % 3; // 0 red, 1 yellow, 2 green
    const int slot = 2 - colour;
    return {head.left() + 3 + slot * 27, head.top() + 3, 24, 24};
}

QRectF CrossingView::lampRect(Light light) const {
    return toWidget().mapRect(sceneLamp(light));
}

QRectF CrossingView::headRect(Head head) const {
    return toWidget().mapRect(sceneHead(head));
}

// These scene numbers must match the button drawn in paintEvent, or clicks will miss the drawn
// button.
QRectF CrossingView::buttonRect() const {
    return toWidget().mapRect(QRectF(8, 54, 66, 44));
}

void CrossingView::advance(double seconds) {
    traffic_.advance(seconds, word_);
    update();
}

// The painter already carries the scene transform, so scene rectangles are used as they stand.
void CrossingView::paintHead(QPainter& p, Head head) const {
    const QRectF box = sceneHead(head);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(50, 50, 50));
    p.drawRoundedRect(box, 6, 6);
    for (Light light : core::LightsOf(head)) {
        p.setPen(Qt::NoPen);
        p.setBrush(core::IsLit(word_, light) ? LitColour(light) : DarkColour(light));
        p.drawEllipse(sceneLamp(light));
    }
    // A dark head gets a note under its box. A conflicted head gets a thicker red frame around it.
    if (dark_.contains(head)) {
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        const QRectF note(box.center().x() - 40, box.bottom() + 2, 80, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        p.drawRect(note);
        p.setPen(QColor(180, 0, 0));
        p.drawText(note, Qt::AlignCenter, QStringLiteral("消えています"));
    }
    if (marked_.contains(head)) {
        p.setPen(QPen(QColor(230, 0, 0), 4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(-5, -5, 5, 5));
    }
}

void CrossingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The window colour fills the margins outside the scene square.
    p.fillRect(rect(), palette().window());
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(toWidget());

    // Grass, the two roads, the centre lines and the crosswalks.
    p.fillRect(QRectF(0, 0, Scene, Scene), QColor(150, 195, 120));
    const QColor asphalt(95, 95, 100);
    p.fillRect(QRectF(160, 0, 80, Scene), asphalt);
    p.fillRect(QRectF(0, 160, Scene, 80), asphalt);
    p.setPen(QPen(Qt::white, 2, Qt::DashLine));
    p.drawLine(QPointF(200, 0), QPointF(200, 130));
    p.drawLine(QPointF(200, 270), QPointF(200, Scene));
    p.drawLine(QPointF(0, 200), QPointF(130, 200));
    p.drawLine(QPointF(270, 200), QPointF(Scene, 200));
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(200, 130), QPointF(240, 130)); // stop lines, on each way's own half
    p.drawLine(QPointF(160, 270), QPointF(200, 270));
    p.drawLine(QPointF(130, 160), QPointF(130, 200));
    p.drawLine(QPointF(270, 200), QPointF(270, 240));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    for (int i = 0; i < 8; ++i) {
        const double at = 162 + i * 10;
        p.drawRect(QRectF(at, 136, 6, 18));
        p.drawRect(QRectF(at, 246, 6, 18));
        p.drawRect(QRectF(136, at, 18, 6));
        p.drawRect(QRectF(246, at, 18, 6));
    }

    for (const Traffic::Car& car : traffic_.cars()) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(CarColours[car.colour % 5]);
        p.drawRoundedRect(Traffic::carRect(car), 3, 3);
    }
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(20, 40, 120));
    for (const Traffic::Walker& w : traffic_.walkers())
        p.drawEllipse(Traffic::walkerPoint(w), 4.5, 4.5);

    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRectF(240, 74, 108, 16), Qt::AlignCenter, QStringLiteral("A（南北）"));
    p.drawText(QRectF(52, 326, 108, 16), Qt::AlignCenter, QStringLiteral("B（東西）"));
    p.drawText(QRectF(84, 32, 70, 16), Qt::AlignCenter, QStringLiteral("歩行者"));
    for (Head head : {Head::A, Head::B, Head::Walk})
        paintHead(p, head);

    // The push button; lit, it asks the pedestrians to wait.
    const QRectF button(8, 54, 66, 44);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(250, 215, 60));
    p.drawRoundedRect(button, 5, 5);
    p.setBrush(buttonLit_ ? QColor(255, 60, 40) : QColor(170, 40, 30));
    p.drawEllipse(QPointF(button.center().x(), button.top() + 15), 10, 10);
    f.setPixelSize(8);
    p.setFont(f);
    p.setPen(buttonLit_ ? QColor(200, 0, 0) : Qt::black);
    p.drawText(QRectF(button.left(), button.bottom() - 16, button.width(), 14), Qt::AlignCenter,
               buttonLit_ ? QStringLiteral("おまちください") : QStringLiteral("押ボタン"));

    if (warning_) {
        p.setPen(QPen(QColor(230, 0, 0), 8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4, 4, Scene - 8, Scene - 8));
        // The banner grows by a line for every reason under the word.
        constexpr qreal ReasonLine = 16;
        // Each reason adds 16 units, so two reasons give a banner 76 high. Reasons start at 40,
        // just under the 44-unit title line.
        const QRectF banner(70, 178, 260, 44 + ReasonLine * qreal(reasons_.size()));
        p.setPen(QPen(QColor(230, 0, 0), 3));
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawRoundedRect(banner, 6, 6);
        f.setPixelSize(24);
        p.setFont(f);
        p.setPen(QColor(230, 0, 0));
        p.drawText(QRectF(banner.left(), banner.top(), banner.width(), 44), Qt::AlignCenter,
                   QStringLiteral("危ない！"));
        f.setPixelSize(12);
        p.setFont(f);
        for (int i = 0; i < reasons_.size(); ++i)
            p.drawText(QRectF(banner.left(), banner.top() + 40 + ReasonLine * i, banner.width(),
                              ReasonLine),
                       Qt::AlignCenter, reasons_.at(i));
    }
}

void CrossingView::mousePressEvent(QMouseEvent* event) {
    // Only a press that starts on the button sets held_.
    if (buttonRect().contains(event->position())) {
        held_ = true;
        emit buttonPressed();
    }
    QWidget::mousePressEvent(event);
}

void CrossingView::mouseReleaseEvent(QMouseEvent* event) {
    // held_ pairs each release with an earlier press on the button, even if the mouse left it, so
    // buttonReleased never comes without buttonPressed.
    if (held_) {
        held_ = false;
        emit buttonReleased();
    }
    QWidget::mouseReleaseEvent(event);
}
