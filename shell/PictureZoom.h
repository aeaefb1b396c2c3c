#pragma once
#include <QObject>

class QMenu;
class QScrollArea;
class QWidget;

// How large a picture window draws its picture: Ctrl+wheel over the picture, Ctrl++ and Ctrl+−
// (Ctrl+0 back to 100 %), and the menu "大きさ". The window's base size follows the main
// window's own size (so a main window fitted to the screen gets larger pictures too); the
// zoom multiplies it.
class PictureZoom : public QObject {
    Q_OBJECT
public:
    PictureZoom(QWidget* window, QScrollArea* scroll);

    // The factor the picture is drawn with: base times zoom.
    double factor() const { return base_ * zoom_; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void setBase(double base);
    void zoomIn();
    void zoomOut();
    // "大きさ": the steps, in, out and 100 %.
    QMenu* menu() const { return menu_; }

    static constexpr double Smallest = 0.25;
    static constexpr double Largest = 4.0;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* scroll_;
    QMenu* menu_;
    double base_ = 1.0;
    double zoom_ = 1.0;
};
