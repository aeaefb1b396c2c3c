#pragma once
// The flags and the output word a run shares with the rest of the system, and the board's two
// port calls.
#include <cstdint>

namespace core {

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
