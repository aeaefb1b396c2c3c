#pragma once
#include "tools/zekosim/Check.h"
#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <utility>

// What the teacher asked the class to write, and how every hand-in is checked against it.
struct Assignment {
    enum class Kind { None, Crossing, Compare };
    Kind kind = Kind::None;
    QString model;           // Compare: the teacher's own program
    qint64 ms = 120000;      // how long each run is watched, in program time
    QList<qint64> pressesMs; // the push button is pressed at these times
};

// The model program's run, made once per assignment.
struct ModelRun {
    QString problem; // why it could not run; "" when it ran
    LightsRecord lights;
    core::TimingRecord record; // the lights and the push button, for the model's timing chart
    qint64 endedMs = 0;        // the time the run was watched to, or the program's own end
};

struct HandInResult {
    enum class Kind { None, Checking, Safe, Dangerous, Same, Differs, Unreadable };
    Kind kind = Kind::None;
    // The one run of the check: the list, the preview and the saved pictures all read it. None
    // while checking, and where there was nothing to run.
    std::shared_ptr<const CheckReport> run;
    int conflicts = 0;    // Dangerous
    qint64 differsMs = 0; // Differs: the first time the outputs are not the model's
    QString reason;       // Unreadable
    // "問題なし", "危ない！ 2 回", "お手本と同じ", "お手本と違う (12.3 秒)", "読めません（…）";
    // "" with no assignment.
    QString text() const;
    // A result the teacher must look at.
    bool bad() const;
};

// The model program run as the assignment says.
std::shared_ptr<const ModelRun> RunModel(const Assignment& assignment);
// Checks one program file in this thread, in virtual time: any thread may check a file of its
// own. model is the assignment's model run when it compares. With no assignment the file still
// runs as a check would (for its pictures), and the result says nothing.
HandInResult CheckHandIn(const Assignment& assignment, const ModelRun* model, const QString& path);
