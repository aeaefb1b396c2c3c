/*
 * Provides a working X display for the benchmarks. ensure() keeps the display DISPLAY names if an
 * xcb connection to it succeeds. Otherwise it starts Xvfb with -displayfd and reads the number
 * Xvfb chooses from a pipe. It then exports DISPLAY and QT_QPA_PLATFORM and probes the display
 * once more. server_ marks a spawned server, which the destructor terminates and reaps, and
 * ProcessMemoryKiB reads one field of /proc/<pid>/status.
 */
#include "bench/support/XDisplay.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {
// Null or empty names fail without connecting, and the probe connection is closed at once.
bool answers(const char* display) {
    if (!display || !*display)
        return false;
    xcb_connection_t* c = xcb_connect(display, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c)
        xcb_disconnect(c);
    return ok;
}
} // namespace

bool XDisplay::ensure() {
    const char* given = std::getenv("DISPLAY");
    if (answers(given)) {
        name_ = given;
    } else {
        // Xvfb picks a free number itself and writes it to the pipe once it accepts clients.
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        char arg0[] = "Xvfb";
        char displayfd[] = "-displayfd";
        char screen[] = "-screen";
        char zero[] = "0";
        char size[] = "1280x1024x24";
        char nolisten[] = "-nolisten";
        char tcp[] = "tcp";
        std::string fdArg = fd;
        char* argv[] = {arg0, displayfd, fdArg.data(), screen, zero, size, nolisten, tcp, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&server_, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's copy of the write end lets read() see end of file if Xvfb exits
        // without writing a number.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            server_ = -1;
            std::fprintf(stderr, "cannot start Xvfb: %s\n", std::strerror(rc));
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char ch = 0;
        // Each byte waits up to 30 seconds, and reading stops at the newline, end of file or an
        // error; "1\n" gives ":1".
        while (poll(&p, 1, 30000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(fds[0]);
        if (number.empty()) {
            std::fprintf(stderr, "Xvfb gave no display number\n");
            return false;
        }
        name_ = ":" + number;
    }
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return answers(name_.c_str());
}

XDisplay::~XDisplay() {
    // server_ stays -1 when DISPLAY answered or spawning failed, so only an Xvfb started by
    // ensure() is ended.
    if (server_ > 0) {
        kill(server_, SIGTERM);
        int status = 0;
        waitpid(server_, &status, 0);
    }
}

long ProcessMemoryKiB(pid_t pid, const char* field) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    const size_t n = std::strlen(field);
    // The last line that starts with field directly followed by ':' wins; "VmRSS:   1234 kB" gives
    // 1234, since strtol skips the spaces and stops at " kB".
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kib = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kib;
}
