#pragma once
#include "pictures/Flowchart.h"
#include "pictures/draw/PictureFiles.h"
#include <QStringList>
#include <QWidget>
#include <functional>

class ListBoxEx;
class PictureCanvas;
class PictureZoom;
class QCheckBox;
class ProgramStore;
class QScrollArea;

// "フローチャート": the program in the store drawn as a flowchart. It follows every change of
// the program, and during a run fills the running line's box with the list's highlight.
class FlowchartWindow : public QWidget {
    Q_OBJECT
public:
    FlowchartWindow(const ProgramStore& store, ListBoxEx& list, QWidget* parent = nullptr);

    // The program may have changed: laid out anew when its lines differ from those shown.
    void followProgram();
    // The run moved on, began or ended: the running box follows the list's selection.
    void followRun();

    const FlowchartLayout& layout() const { return layout_; }
    // The box filled as the running line, or -1.
    int runningBox() const { return running_; }
    // The file name and the class for the head of a printed page.
    std::function<PageHead()> head;

    // Pixels per layout unit on the screen at 100 %; the zoom multiplies it.
    static constexpr double Zoom = 1.4;
    PictureZoom* zoom() const { return zoom_; }
    // Pixels per layout unit now.
    double scale() const;

    QCheckBox* chkLoops = nullptr; // "ループ記号": count loops as the loop-limit pair

private:
    void save();
    void print();
    void sizeCanvas();

    const ProgramStore& store_;
    ListBoxEx& list_;
    QStringList shown_;
    FlowchartLayout layout_;
    int running_ = -1;
    QScrollArea* scroll_ = nullptr;
    PictureCanvas* canvas_ = nullptr;
    PictureZoom* zoom_ = nullptr;
};
