#pragma once
#include <QString>
#include <functional>

class ClassGrades;
class ClassroomConsole;

// The terminal form's commands for the check of the hand-ins, beside the console's own:
// "check" prints every pupil's row as the window lists it, "list FILE.csv" writes the list for
// the grade book. Returns false when the line is none of them (nor "help", whose text it adds
// to the console's).
bool RunGradingCommand(const QString& line, ClassGrades& grades, ClassroomConsole& console,
                       int classNumber, const std::function<void(const QString&)>& print);
// The rows "check" prints: time, name, lines, versions, result and file, the newest first.
QString GradingTable(const ClassGrades& grades);
