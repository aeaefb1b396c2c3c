// Start-up time and peak memory of the real program, offscreen: from process start to the
// class dialog shown (short start-up), and to the main window shown (short and normal start-up;
// the normal one includes the splash's two seconds). The program ends itself at that moment
// when ZEKO_EXIT_WHEN_SHOWN names the window.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
struct Sample {
    double ms;
    long maxRssKb;
    bool ok;
};

Sample runOnce(const std::string& program, const char* exitWhen, const std::string& sandbox) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // The run gets a display, temporary and settings folder of its own, so a copy that is
        // running for real is neither found nor disturbed.
        if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0 ||
            v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            v.rfind("ZEKO_EXIT_WHEN_SHOWN=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("TMPDIR=" + sandbox);
    env.push_back("XDG_CONFIG_HOME=" + sandbox);
    env.push_back(std::string("ZEKO_EXIT_WHEN_SHOWN=") + exitWhen);
    std::vector<char*> envp;
    for (auto& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {0, 0, false};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    return {ms, usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

void measure(const char* label, const std::string& program, const char* exitWhen,
             const std::string& sandbox, int runs) {
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Sample s = runOnce(program, exitWhen, sandbox);
        if (!s.ok) {
            std::printf("%-44s failed (run %d)\n", label, i + 1);
            return;
        }
        times.push_back(s.ms);
        peak = std::max(peak, s.maxRssKb);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %8.1f ms  min %8.1f ms  max %8.1f ms  peak RSS %6ld KB  (%d runs)\n",
                label, times[times.size() / 2], times.front(), times.back(), peak, runs);
}
} // namespace

int main(int argc, char** argv) {
    // The program lies one folder above the benchmarks unless named on the command line.
    std::string dir = argv[0];
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    const std::string bin = argc > 1 ? argv[1] : dir + "..";
    char sandboxTemplate[] = "/tmp/zeko-bench-XXXXXX";
    const char* sandbox = mkdtemp(sandboxTemplate);
    if (!sandbox) {
        std::perror("mkdtemp");
        return 1;
    }
    const int runs = 5;
    measure("short start-up (zekowin) to class dialog", bin + "/zekowin", "menu", sandbox, runs);
    measure("short start-up (zekowin) to main window", bin + "/zekowin", "main", sandbox, runs);
    measure("normal start-up (zeko) to main window", bin + "/zeko", "main", sandbox, 3);
    std::error_code ignored;
    std::filesystem::remove_all(sandbox, ignored);
    return 0;
}
