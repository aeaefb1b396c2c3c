#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Starting a sibling tool and waiting for it while the main window stays alive behind it.
namespace ProcessRunner {

// Starts program with its arguments (each one argument, whatever spaces it holds) and returns
// when the process has ended. Every pass of about 10 ms it puts window behind the others and
// lets pending events run through pump. The process gets this system's environment with the
// "NAME=value" entries of environment added. false when the process could not be started.
bool RunAndWait(const QString& program, const QStringList& arguments, QWidget* window,
                const std::function<void()>& pump, const QStringList& environment = {});

} // namespace ProcessRunner
