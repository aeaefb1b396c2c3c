#include "platform/ProcessRunner.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace ProcessRunner {

QString FindTool(const QString& appFolder, const QString& exeName) {
    QStringList names{exeName};
#ifndef Q_OS_WIN
    if (exeName.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        names.append(exeName.chopped(4));
#endif
    for (const QString& name : names) {
        const QFileInfo inFolder(QDir(appFolder).filePath(name));
        if (inFolder.isFile() && inFolder.isExecutable())
            return inFolder.absoluteFilePath();
    }
    for (const QString& name : names) {
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return onPath;
    }
    return {};
}

bool RunAndWait(const QString& program, const QStringList& arguments, QWidget* window,
                const std::function<void()>& pump, const QStringList& environment) {
    QProcess process;
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment) {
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
        if (pump)
            pump();
        if (process.state() == QProcess::NotRunning)
            break;
        process.waitForFinished(10);
    }
    return true;
}

} // namespace ProcessRunner
