#pragma once
#include <string>
#include <sys/types.h>

// A real X display for the benchmarks that measure windows: the one DISPLAY names when it
// answers, otherwise an Xvfb of the benchmark's own on a free display number, ended with it.
// ensure() sets DISPLAY and QT_QPA_PLATFORM=xcb for this process and the programs it starts.
class XDisplay {
public:
    XDisplay() = default;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay();

    bool ensure();
    const std::string& name() const { return name_; }
    bool ownServer() const { return server_ > 0; }

private:
    std::string name_;
    pid_t server_ = -1;
};

// Resident memory of a process in KiB: its peak so far (VmHWM) or its present size (VmRSS);
// -1 when the process is gone.
long ProcessMemoryKiB(pid_t pid, const char* field);
