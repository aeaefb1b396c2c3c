// Start-up on a real X display (the one DISPLAY names, or an Xvfb of the benchmark's own):
// from process start until the program's first window is mapped, and the process's peak
// memory at that moment, read while it is held still. The short start-up (zekowin, the class
// dialog first) runs interleaved with a bare Qt Widgets window built beside the benchmarks,
// and the ratio of the medians is printed against the goal; the bare window with one label
// and a plain dialog with the class dialog's content run beside them, to tell what any text
// and what this content cost in the toolkit itself. The main window after a
// class confirmed at once, and the normal start-up with its two-second splash, follow.
#include "bench/support/XDisplay.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

constexpr double Goal = 1.3;

struct Sample {
    double ms = 0;
    long peakKiB = 0;
    bool ok = false;
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    auto* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    std::string value;
    if (reply)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

class Watcher {
public:
    explicit Watcher(const std::string& display) {
        c_ = xcb_connect(display.c_str(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        pidAtom_ = Atom(c_, "_NET_WM_PID");
        nameAtom_ = Atom(c_, "_NET_WM_NAME");
        utf8Atom_ = Atom(c_, "UTF8_STRING");
    }
    ~Watcher() { xcb_disconnect(c_); }

    // Starts the program and waits until it maps a top-level window whose title passes
    // `wanted`; then stops it, reads its peak memory and ends it.
    Sample run(const std::string& program, const std::vector<std::string>& extraEnv,
               const std::string& sandbox, const std::string& runtime,
               const std::function<bool(const std::string&)>& wanted) {
        drain();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            // Its own temporary, settings and runtime folders: a copy running for real is
            // neither found nor disturbed.
            if (v.rfind("TMPDIR=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
                v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("ZEKO_", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.push_back("TMPDIR=" + sandbox);
        env.push_back("XDG_CONFIG_HOME=" + sandbox);
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string arg0 = program;
        char* argv[] = {arg0.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const auto start = Clock::now();
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return {};

        Sample sample;
        const auto giveUp = start + std::chrono::seconds(30);
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        while (!sample.ok && Clock::now() < giveUp) {
            poll(&p, 1, 100);
            while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
                if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY && !sample.ok) {
                    const auto mappedAt = Clock::now();
                    const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(ev)->window;
                    const std::string pidBytes = Property(c_, w, pidAtom_, XCB_ATOM_CARDINAL);
                    uint32_t owner = 0;
                    if (pidBytes.size() >= 4)
                        std::memcpy(&owner, pidBytes.data(), 4);
                    if (owner == uint32_t(pid) && wanted(Property(c_, w, nameAtom_, utf8Atom_))) {
                        kill(pid, SIGSTOP); // held still while its memory is read
                        sample.ms =
                            std::chrono::duration<double, std::milli>(mappedAt - start).count();
                        sample.peakKiB = ProcessMemoryKiB(pid, "VmHWM");
                        sample.ok = sample.peakKiB > 0;
                    }
                }
                std::free(ev);
            }
            int status = 0;
            if (!sample.ok && waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        return sample;
    }

private:
    void drain() {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c_))
            std::free(ev);
    }
    xcb_connection_t* c_ = nullptr;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_atom_t nameAtom_ = XCB_ATOM_NONE;
    xcb_atom_t utf8Atom_ = XCB_ATOM_NONE;
};

struct Series {
    const char* label;
    std::vector<double> ms;
    std::vector<long> peakKiB;
    int failed = 0;

    void add(const Sample& s) {
        if (!s.ok) {
            ++failed;
            return;
        }
        ms.push_back(s.ms);
        peakKiB.push_back(s.peakKiB);
    }
    template <typename T> static T median(std::vector<T> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? T{} : v[v.size() / 2];
    }
    double medianMs() const { return median(ms); }
    double medianMiB() const { return double(median(peakKiB)) / 1024.0; }
    void print() const {
        if (ms.empty()) {
            std::printf("  %-46s no window seen (%d failed runs)\n", label, failed);
            return;
        }
        std::printf("  %-46s median %7.1f ms (min %7.1f, max %7.1f)  peak %6.1f MiB  %zu runs%s\n",
                    label, medianMs(), *std::min_element(ms.begin(), ms.end()),
                    *std::max_element(ms.begin(), ms.end()), medianMiB(), ms.size(),
                    failed ? "  SOME RUNS FAILED" : "");
    }
};

void PrintRatio(const char* what, double ratio) {
    std::printf("  %-14s %.2f x the bare window   (goal <= %.1f x)%s\n", what, ratio, Goal,
                ratio <= Goal ? "" : "   MISSED");
}
} // namespace

int main(int argc, char** argv) {
    // The program lies one folder above the benchmarks unless named on the command line.
    std::string dir = argv[0];
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    const std::string bin = argc > 1 ? argv[1] : dir + "..";
    const std::string bare = dir + "anchors/bare_window";
    const std::string label = dir + "anchors/label_window";
    const std::string content = dir + "anchors/content_window";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;

    XDisplay display;
    if (!display.ensure()) {
        std::fprintf(stderr, "no X display and no Xvfb to start\n");
        return 1;
    }
    char sandboxTemplate[] = "/tmp/zeko-bench-XXXXXX";
    const char* sandbox = mkdtemp(sandboxTemplate);
    if (!sandbox) {
        std::perror("mkdtemp");
        return 1;
    }
    chmod(sandbox, 0700);
    // The runtime folder lies in memory, as a desktop session's does.
    char runtimeTemplate[] = "/dev/shm/zeko-bench-run-XXXXXX";
    const char* inMemory = mkdtemp(runtimeTemplate);
    const std::string runtime = inMemory ? inMemory : sandbox;
    chmod(runtime.c_str(), 0700);
    std::printf("start-up on X display %s%s, until the first window is mapped:\n",
                display.name().c_str(), display.ownServer() ? " (own Xvfb)" : "");

    Watcher watcher(display.name());
    const auto any = [](const std::string&) { return true; };
    const auto mainWindow = [](const std::string& title) {
        return title.find("Version") != std::string::npos;
    };
    const std::vector<std::string> confirm = {"ZEKO_CONFIRM_CLASS=1"};
    Series zekowin{"zekowin -> class dialog", {}, {}};
    Series anchor{"bare Qt Widgets window", {}, {}};
    Series oneLabel{"bare window with one Latin label", {}, {}};
    Series sameContent{"plain Qt dialog, the class dialog's content", {}, {}};
    // One warm-up of each, not counted, so that all find the libraries in the cache.
    for (const std::string& program : {bin + "/zekowin", bare, label, content})
        watcher.run(program, {}, sandbox, runtime, any);
    for (int i = 0; i < runs; ++i) {
        zekowin.add(watcher.run(bin + "/zekowin", {}, sandbox, runtime, any));
        anchor.add(watcher.run(bare, {}, sandbox, runtime, any));
        oneLabel.add(watcher.run(label, {}, sandbox, runtime, any));
        sameContent.add(watcher.run(content, {}, sandbox, runtime, any));
    }
    zekowin.print();
    anchor.print();
    oneLabel.print();
    sameContent.print();
    if (!zekowin.ms.empty() && !anchor.ms.empty()) {
        PrintRatio("time", zekowin.medianMs() / anchor.medianMs());
        PrintRatio("peak memory", zekowin.medianMiB() / anchor.medianMiB());
    }
    if (!oneLabel.ms.empty() && !anchor.ms.empty())
        std::printf("  any text, one label / bare window: time %.2f x, peak memory %.2f x\n",
                    oneLabel.medianMs() / anchor.medianMs(),
                    oneLabel.medianMiB() / anchor.medianMiB());
    if (!sameContent.ms.empty() && !anchor.ms.empty())
        std::printf("  the content alone, plain dialog / bare window: time %.2f x, peak memory "
                    "%.2f x\n",
                    sameContent.medianMs() / anchor.medianMs(),
                    sameContent.medianMiB() / anchor.medianMiB());
    // What the program adds to a window that shows the same: the toolkit's own floor for it.
    if (!sameContent.ms.empty() && !zekowin.ms.empty())
        std::printf("  zekowin / the plain dialog with the same content: time %.2f x, peak "
                    "memory %.2f x\n",
                    zekowin.medianMs() / sameContent.medianMs(),
                    zekowin.medianMiB() / sameContent.medianMiB());

    Series toMain{"zekowin -> main window (class confirmed)", {}, {}};
    Series normal{"zeko -> main window (2 s splash)", {}, {}};
    for (int i = 0; i < 3; ++i) {
        toMain.add(watcher.run(bin + "/zekowin", confirm, sandbox, runtime, mainWindow));
        normal.add(watcher.run(bin + "/zeko", confirm, sandbox, runtime, mainWindow));
    }
    toMain.print();
    normal.print();

    std::error_code ignored;
    std::filesystem::remove_all(sandbox, ignored);
    std::filesystem::remove_all(runtime, ignored);
    return 0;
}
