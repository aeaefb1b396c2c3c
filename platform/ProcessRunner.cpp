/*
 * Runs a child process with this process's standard input and output passed through, polling it
 * every 10 ms while the caller's events keep flowing.
 */
#include "platform/ProcessRunner.h"
#include <QProcess>
#include <QWidget>

namespace ProcessRunner {

bool RunAndWait(const QString& program, const QStringList& arguments, QWidget* window,
                const std::function<void()>& pump, const QStringList& environment) {
    QProcess process;
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment) {
            // Split at the first '=': "A=b=c" sets A to "b=c"; an entry without '=' is a name with
            // an empty value.
            const qsizetype eq = entry.indexOf(u'=');
            env.insert(entry.left(eq), eq < 0 ? QString() : entry.mid(eq + 1));
        }
        process.setProcessEnvironment(env);
    }
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted())
        return false;
    for (;;) {
        // The tool's windows stay in front: the main window goes to the back on every pass.
        if (window)
            window->lower();
        // The pump runs before the state check, so events get a pass even after a quick exit. The
        // exit code is not examined: true means only that the process started.
        if (pump)
            pump();
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForFinished(10);
    }
    return true;
}

} // namespace ProcessRunner
