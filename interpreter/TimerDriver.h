#pragma once
#include "interpreter/RunDriver.h"
#include <QObject>
#include <QTimer>

class Clock;

// Drives a run from the application's event loop with one timer: the run's events are the
// loop's own, a sleep is the timer set to its end, and a stop wakes the run at once. Nothing
// waits inside a call, so the window paints and answers while a run goes on.
class TimerDriver : public QObject, public RunDriver {
    Q_OBJECT
public:
    explicit TimerDriver(Clock& clock, QObject* parent = nullptr);
    void drive(Interpreter& interp) override;
    bool sleepsUntilDue() const override { return true; }
    // Something the run must see came (a stop): a sleep ends now.
    void wakeUp();

private:
    void schedule();
    void fire();

    Clock& clock_;
    QTimer timer_;
    Interpreter* interp_ = nullptr;
    bool resuming_ = false;
    bool pauseArmed_ = false; // the pause's own time runs
};
