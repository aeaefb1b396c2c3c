// Stands in for the sibling tools in the hand-off tests. Copied into a test's application
// folder under a tool's name, it writes its arguments (one a line) to <log>/<name>.args and a
// copy of the file it was given to <log>/<name>.copy, <log> being ZEKO_FAKE_TOOL_LOG. With
// ZEKO_FAKE_TOOL_SLEEP_MS it stays that long; with ZEKO_FAKE_TOOL_DELETE it deletes the file.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const char* log = std::getenv("ZEKO_FAKE_TOOL_LOG");
    if (!log || argc < 1)
        return 2;
    const std::string name = fs::path(argv[0]).stem().string();
    const fs::path base = fs::path(log) / name;
    {
        std::ofstream args(base.string() + ".args", std::ios::binary);
        for (int i = 1; i < argc; ++i)
            args << argv[i] << '\n';
    }
    if (argc > 1) {
        std::error_code ignored;
        fs::copy_file(argv[1], base.string() + ".copy", fs::copy_options::overwrite_existing,
                      ignored);
    }
    if (const char* ms = std::getenv("ZEKO_FAKE_TOOL_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    if (argc > 1 && std::getenv("ZEKO_FAKE_TOOL_DELETE"))
        fs::remove(argv[1]);
    return 0;
}
