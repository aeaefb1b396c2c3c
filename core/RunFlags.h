#pragma once
// The flags and the output word a run shares with the rest of the system, the board's two port
// calls, and the pass its waits are counted in.
#include <cstdint>

namespace core {

// One pass of a wait: the time a pump without a sleeping event loop polls at.
inline constexpr int RunPassMs = 10;

struct RunFlags {
    bool StopRequested = false;
    bool RunActive = false;
    bool QuitRequested = false;
    int OutputBits = 0;
    std::uint16_t OutputPort = 888;
    std::uint16_t InputPort = 889;
};

class RunBoard {
public:
    virtual ~RunBoard() = default;
    virtual void OutputWord(std::uint16_t port, std::uint16_t value) = 0;
    virtual std::uint16_t InputWord(std::uint16_t port) = 0;
};

} // namespace core
