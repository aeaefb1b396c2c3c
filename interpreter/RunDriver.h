#pragma once

class Interpreter;

// Serves a run's requests (core/RunStep.h) and resumes it, until it is over: the window with
// its timer, the check and the tests in virtual time.
class RunDriver {
public:
    virtual ~RunDriver() = default;
    // The run has begun and waits for its first request (interp.wake()): serve it and every
    // later one, calling interp.resume() after each.
    virtual void drive(Interpreter& interp) = 0;
    // True where a sleep lasts until its time unless an event cuts it short (a timer's sleep):
    // the waits then end on the deadlines of exact passes. A driver that takes one pass of the
    // clock a sleep counts passes instead.
    virtual bool sleepsUntilDue() const = 0;
};
