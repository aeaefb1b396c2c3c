#pragma once
#include <QWidget>

// A straight line between two points of the parent, drawn in one colour. It takes no mouse
// input, so what lies under it stays clickable.
class LineControl : public QWidget {
    Q_OBJECT
public:
    explicit LineControl(QWidget* parent = nullptr);

    void setPoints(QPoint from, QPoint to);
    QPoint from() const { return from_; }
    QPoint to() const { return to_; }
    void setColourValue(int colour);
    int colourValue() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPoint from_, to_;
    int colour_ = 0;
};
