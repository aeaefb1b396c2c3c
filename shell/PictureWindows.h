#pragma once
#include "interpreter/TimingRecord.h"
#include <QObject>
#include <QPointer>

class FlowchartWindow;
class ListBoxEx;
class ProgramStore;
class QWidget;
class TimingChartWindow;
struct Session;

// The main window's two pictures: the program as a flowchart and its last run as a timing
// chart. Each window is made when first asked for; the record of every run is kept here.
class PictureWindows : public QObject {
    Q_OBJECT
public:
    PictureWindows(const ProgramStore& store, ListBoxEx& list, const Session& session,
                   QWidget* mainWindow);
    ~PictureWindows() override;

    TimingRecord& record() { return record_; }
    void showFlowchart();
    void showTimingChart();
    // The program may have changed: an open flowchart follows.
    void programChanged();
    // How large the pictures are drawn at 100 %, after the main window's size.
    void setScale(double scale);

    // The windows once made, else nullptr.
    FlowchartWindow* flowchart() const;
    TimingChartWindow* timingChart() const;

private:
    const ProgramStore& store_;
    ListBoxEx& list_;
    const Session& session_;
    QWidget* main_;
    TimingRecord record_;
    double scale_ = 1.0;
    QPointer<FlowchartWindow> flowchart_;
    QPointer<TimingChartWindow> timingChart_;
};
