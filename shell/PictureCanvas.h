#pragma once
#include <QWidget>
#include <functional>

// A white sheet that paints what it is told to, at its fixed size: the inside of the picture
// windows' scroll areas.
class PictureCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget* parent = nullptr);
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent* event) override;
};
