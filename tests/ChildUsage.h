#pragma once
// Runs a program as a child of its own and reads what it cost: its exit, its real time and the
// peak of its resident memory (the kernel's own figure, from wait4). A child still running at
// the time limit is killed.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildUsage {
    int exitCode = -1;     // -1: killed, or did not start
    bool timedOut = false; // killed at the limit
    qint64 ms = 0;
    qint64 peakKiB = 0; // the most resident memory it ever held
};

// stderrPath: where its error lines go ("" for nowhere). The child needs no display: the
// pictures set their own platform.
inline ChildUsage RunChild(const QString& program, const QStringList& arguments, qint64 limitMs,
                           const QString& stderrPath = QString()) {
    ChildUsage usage;
    std::vector<QByteArray> args{program.toLocal8Bit()};
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("QT_QPA_PLATFORM=") && !entry.startsWith("DISPLAY="))
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray errPath =
        stderrPath.isEmpty() ? QByteArray("/dev/null") : stderrPath.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return usage;
    int status = 0;
    rusage used{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &used);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return usage;
        if (clock.elapsed() > limitMs && !usage.timedOut) {
            usage.timedOut = true;
            kill(pid, SIGKILL);
        }
        QThread::msleep(5);
    }
    usage.ms = clock.elapsed();
    usage.peakKiB = used.ru_maxrss;
    if (WIFEXITED(status))
        usage.exitCode = WEXITSTATUS(status);
    return usage;
}
