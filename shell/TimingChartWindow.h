#pragma once
#include "pictures/draw/TimingChartPainter.h"
#include <QWidget>

class PictureCanvas;
class PictureZoom;
class QScrollArea;
class QTimer;
class TimingRecord;

// "タイミングチャート": the eight outputs and the input of the run, over a seconds axis. It
// scrolls along while the run goes on and keeps the last run after it ends.
class TimingChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit TimingChartWindow(const TimingRecord& record, QWidget* parent = nullptr);

    // Looks at the record: a change, or the time a run goes on, is drawn.
    void follow();

    // At 100 %; the zoom multiplies it.
    static constexpr double PxPerSecond = 50;
    PictureZoom* zoom() const { return zoom_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void save();
    TimingChartGeometry geometry(const TimingChart& chart) const;

    const TimingRecord& record_;
    int shownRevision_ = -1;
    qint64 shownLength_ = -1;
    QScrollArea* scroll_ = nullptr;
    PictureCanvas* canvas_ = nullptr; // the rows, from the time axis's 0 on
    PictureCanvas* names_ = nullptr;  // the rows' names, beside the scrolling part
    PictureZoom* zoom_ = nullptr;
    QTimer* timer_ = nullptr;
};
