#include "interpreter/TimerDriver.h"
#include "interpreter/Clock.h"
#include "interpreter/Interpreter.h"
#include <algorithm>

TimerDriver::TimerDriver(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    // A precise timer, so that the pauses between lines keep their length.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TimerDriver::fire);
}

void TimerDriver::drive(Interpreter& interp) {
    interp_ = &interp;
    schedule();
}

void TimerDriver::wakeUp() {
    if (interp_ && !resuming_ && interp_->wake().need == runstep::Need::Sleep)
        timer_.start(0);
}

void TimerDriver::schedule() {
    if (!interp_)
        return;
    const runstep::Wake wake = interp_->wake();
    switch (wake.need) {
    case runstep::Need::Done:
        timer_.stop();
        interp_ = nullptr;
        return;
    case runstep::Need::Events:
        // Back to the event loop: what is pending runs, paints included, then the run goes on.
        timer_.start(0);
        return;
    case runstep::Need::Sleep:
        timer_.start(std::max(0, clock_.realMs(wake.ms)));
        return;
    case runstep::Need::Pause:
        // A pause holds a mark in sight: first the window paints what the run changed (the
        // loop's pending events, the paint among them, come before this timer), then the
        // pause's time runs from there.
        pauseArmed_ = false;
        timer_.start(0);
        return;
    }
}

void TimerDriver::fire() {
    // A message box the run shows has an event loop of its own: the run goes on after it.
    if (!interp_ || resuming_)
        return;
    if (interp_->wake().need == runstep::Need::Pause && !pauseArmed_) {
        pauseArmed_ = true;
        timer_.start(std::max(0, clock_.realMs(interp_->wake().ms)));
        return;
    }
    resuming_ = true;
    interp_->resume();
    resuming_ = false;
    schedule();
}
