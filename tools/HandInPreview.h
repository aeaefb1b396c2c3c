#pragma once
#include "pictures/Flowchart.h"
#include "pictures/draw/TimingChartPainter.h"
#include "tools/grading/HandInCheck.h"
#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;

// The pictures of the hand-in the teacher selected, beside its lines: its flowchart, and the
// timing chart of the run the check made (the list's own run of that hand-in), with the model
// program's chart under it in grey when the class is compared with one.
class HandInPreview : public QWidget {
    Q_OBJECT
public:
    explicit HandInPreview(QWidget* parent = nullptr);
    ~HandInPreview() override;

    // Shows the lines' flowchart, and the chart of run, the check's run of the file at path;
    // while checking, the run is still to come and setRun brings it. model: the model's run
    // when the assignment compares.
    void setHandIn(const QStringList& lines, const QString& path, const Assignment& assignment,
                   std::shared_ptr<const ModelRun> model, std::shared_ptr<const CheckReport> run,
                   bool checking);
    // The check's run of the hand-in shown, once it is there.
    void setRun(const std::shared_ptr<const CheckReport>& run);
    void clear();

    const FlowchartLayout& flowchart() const { return layout_; }
    // No rows while the run goes on, or when the program cannot run.
    const TimingChart& chart() const { return chart_; }
    // No rows without a model.
    const TimingChart& modelChart() const { return modelChart_; }
    bool running() const { return running_; }
    // What the teacher reads under the pictures: the run going on, or why there is no chart.
    QString note() const;

    static constexpr double FlowZoom = 1.2;
    static constexpr double PxPerSecond = 10;
    static constexpr double ChartZoom = 0.8;

private:
    void paintCharts(QPainter& painter) const;
    void sizeSheets();

    QScrollArea* flowArea_ = nullptr;
    QWidget* flowSheet_ = nullptr;
    QScrollArea* chartArea_ = nullptr;
    QWidget* chartSheet_ = nullptr;
    QLabel* note_ = nullptr;
    FlowchartLayout layout_;
    TimingChart chart_;
    TimingChart modelChart_;
    bool running_ = false;
    QString path_;
};
