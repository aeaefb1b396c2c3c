#pragma once
#include "tools/zekosim/Crossing.h"
#include "tools/zekosim/Traffic.h"
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QTransform>
#include <QWidget>

// The crossroads, drawn in code: road A runs north-south, road B east-west, with crosswalks on
// all four arms, the three signal heads, the traffic, and at the corner the push button that
// is the board's input.
class CrossingView : public QWidget {
    Q_OBJECT
public:
    explicit CrossingView(QWidget* parent = nullptr);

    // The eight lights, as the output word says.
    void setLights(quint8 word);
    quint8 lights() const { return word_; }
    // "危ない！" with a red frame round the crossing and round the heads involved, and under it
    // why, in the words the check prints.
    void setWarning(bool shown, const QList<Head>& heads = {}, const QStringList& reasons = {});
    bool warningShown() const { return warning_; }
    const QStringList& warningReasons() const { return reasons_; }
    const QList<Head>& markedHeads() const { return marked_; }
    // The heads that say "消えています": the window names those dark for longer than a blink.
    void setDarkHeads(const QList<Head>& heads);
    const QList<Head>& darkHeads() const { return dark_; }
    // The push button lit ("おまちください") while the input is on.
    void setButtonLit(bool lit);
    bool buttonLit() const { return buttonLit_; }
    // Moves the cars and pedestrians on by this much of the program's time.
    void advance(double seconds);

    // Where things are drawn, in widget coordinates.
    QRectF lampRect(Light light) const;
    QRectF headRect(Head head) const;
    QRectF buttonRect() const;
    QSize sizeHint() const override { return {520, 520}; }

signals:
    void buttonPressed();
    void buttonReleased();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTransform toWidget() const;
    static QRectF sceneLamp(Light light);
    static QRectF sceneHead(Head head);
    void paintHead(QPainter& p, Head head) const;

    quint8 word_ = 0;
    bool warning_ = false;
    QList<Head> marked_;
    QStringList reasons_;
    QList<Head> dark_;
    bool buttonLit_ = false;
    bool held_ = false;
    Traffic traffic_;
};
