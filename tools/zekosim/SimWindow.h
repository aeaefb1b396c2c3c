#pragma once
#include "interpreter/SystemClock.h"
#include "interpreter/TimerDriver.h"
#include "platform/WidgetMessages.h"
#include "tools/zekosim/CrossingRun.h"
#include "tools/zekosim/ScaledClock.h"
#include <QFile>
#include <QWidget>
#include <memory>
#include <optional>

class CrossingView;
class ListBoxEx;
class QButtonGroup;
class QLabel;
class QPushButton;
class QTimer;

// The simulator's window: the crossing, the program beside it with the running line, and the
// controls. F7 or the run button starts and stops the run; Space or a click on the push button
// presses the pedestrians' button; 1, 2 and 4 pick the speed; Esc closes the window.
class SimWindow : public QWidget {
    Q_OBJECT
public:
    explicit SimWindow(QWidget* parent = nullptr);

    // Reads the program file; false, with the message shown, when it cannot be read.
    bool load(const QString& path, const QString& dataFolder);
    // Starts a run, or stops the one in progress. The window's timer drives the run; runEnded
    // says when it is over.
    void toggleRun();
    // The push button: the input is on while the button is held, and for at least half a
    // second of the program's time, as long as a press of the check lasts.
    void pressButton();
    void releaseButton();
    void setSpeed(int speed);
    // Writes every change of the lights and every conflict to this file, as --check prints them.
    void traceTo(const QString& path);
    // The push button is pressed at these times of every run, for as long as a press of the
    // check lasts (to the window's tick).
    void setPresses(const QList<qint64>& pressesMs) { presses_ = pressesMs; }

    CrossingRun& run() { return *run_; }
    CrossingView* crossing() const { return crossing_; }
    ListBoxEx* programList() const { return list_; }
    QLabel* conflictLabel() const { return conflicts_; }
    // Why the last "危ない！" came, in the words the check prints; empty before any.
    QLabel* reasonLabel() const { return reason_; }
    QPushButton* pushButton() const { return push_; }
    QPushButton* runButton() const { return runButton_; }
    ScaledClock& clock() { return clock_; }

signals:
    void runEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onEvent(const CrossingMonitor::Event& event);
    // Cars, pedestrians, the end of a button press and the warning, on every timer tick.
    void tick();
    void trace(const QString& line);

    ScaledClock clock_;
    NoEventPump pump_;
    TimerDriver driver_{clock_};
    WidgetMessages messages_;
    CrossingView* crossing_;
    ListBoxEx* list_;
    QLabel* file_;
    QLabel* conflicts_;
    QLabel* reason_;
    QPushButton* runButton_;
    QPushButton* push_;
    QButtonGroup* speeds_;
    QTimer* ticker_;
    std::unique_ptr<CrossingRun> run_;
    bool inRun_ = false;
    quint32 lastTick_ = 0;
    std::optional<quint32> pressEnds_;
    bool held_ = false;
    QList<qint64> presses_;
    qsizetype nextPress_ = 0;
    quint32 warnUntil_ = 0;
    QList<Head> warnHeads_;
    QStringList warnReasons_;
    std::optional<quint32> darkSince_[3];
    QFile trace_;
};
