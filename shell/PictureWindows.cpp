/*
 * Makes the flowchart and timing chart windows when they are first asked for, parents them to the
 * main window, and keeps them in step with the program and the scale. The QPointer members clear
 * themselves when a window is destroyed, so the next show call makes a fresh one. scale_ keeps the
 * current base so that a window made later starts at the same size as the others.
 */
#include "shell/PictureWindows.h"
#include "interpreter/Session.h"
#include "model/ClassNames.h"
#include "shell/FlowchartWindow.h"
#include "shell/PictureZoom.h"
#include "shell/TimingChartWindow.h"

PictureWindows::PictureWindows(const ProgramStore& store, ListBoxEx& list, const Session& session,
                               QWidget* mainWindow)
    : QObject(mainWindow), store_(store), list_(list), session_(session), main_(mainWindow) {}

PictureWindows::~PictureWindows() = default;

namespace {
// The picture comes up beside the main window, which keeps the keyboard: the pupil goes on
// picking and running while the picture follows.
void Bring(QWidget* window) {
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    window->raise();
}
} // namespace

void PictureWindows::showFlowchart() {
    if (!flowchart_) {
        flowchart_ = new FlowchartWindow(store_, list_, main_);
        // The head is read at draw time, so it shows the current file and class, not those at
        // creation.
        flowchart_->head = [this] {
            return PageHead{session_.CurrentFileName, ClassNameOfFolder(session_.DataFolder)};
        };
    }
    // setBase ignores an unchanged base, so repeating it on every show costs nothing.
    flowchart_->zoom()->setBase(scale_);
    flowchart_->followProgram();
    Bring(flowchart_);
}

void PictureWindows::showTimingChart() {
    if (!timingChart_)
        timingChart_ = new TimingChartWindow(record_, main_);
    timingChart_->zoom()->setBase(scale_);
    Bring(timingChart_);
}

FlowchartWindow* PictureWindows::flowchart() const {
    return flowchart_;
}

TimingChartWindow* PictureWindows::timingChart() const {
    return timingChart_;
}

void PictureWindows::programChanged() {
    if (flowchart_)
        flowchart_->followProgram();
}

void PictureWindows::setScale(double scale) {
    scale_ = scale;
    if (flowchart_)
        flowchart_->zoom()->setBase(scale);
    if (timingChart_)
        timingChart_->zoom()->setBase(scale);
}
