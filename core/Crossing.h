#pragma once
// The crossing's lights and what makes them dangerous: the rules the check, the simulator's
// window and the browser all watch a run's eight outputs with.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core {

// The crossing's eight lights, one per output: output n is bit n - 1 of the output word.
enum class Light { ARed, AYellow, AGreen, BRed, BYellow, BGreen, WalkRed, WalkGreen };

// The three signal heads: cars north-south (A), cars east-west (B), and the pedestrians.
enum class Head { A, B, Walk };

// What makes a crossing dangerous: each one is a lesson of its own.
enum class Conflict { BothDirections, WalkOnCarGreen, TwoColoursA, TwoColoursB, TwoColoursWalk };

inline bool IsLit(std::uint8_t word, Light light) {
    return (word & (1 << int(light))) != 0;
}

// The lights of one head, as the legend names them ("赤", "黄", "青").
std::vector<Light> LightsOf(Head head);
std::u16string ColourName(Light light);
std::u16string HeadName(Head head);
bool HeadDark(std::uint8_t word, Head head);

// Every conflict the lights show at once, in the order of the enum.
std::vector<Conflict> ConflictsOf(std::uint8_t word);
std::u16string ConflictText(Conflict conflict);
// The heads a conflict marks with its red frame.
std::vector<Head> HeadsOf(Conflict conflict);

// "10000110": output 1 first.
std::u16string LightBits(std::uint8_t word);
// "A=赤 B=青 歩=赤"; a dark head "消", two colours joined ("赤黄").
std::u16string LightsText(std::uint8_t word);

// Watches the output word of a run: one event per change of the lights and one per conflict
// that begins. A conflict that lasts is counted once; it counts again when it comes back.
class CrossingMonitor {
public:
    struct Event {
        std::int64_t ms; // since the run started
        bool isConflict;
        std::uint8_t word;
        Conflict conflict;
    };

    // Forgets the previous run: all lights dark, no conflict counted.
    void reset();
    // The output word at the given time; writes that change nothing are no event.
    void observe(std::int64_t ms, std::uint8_t word);

    std::uint8_t word() const { return word_; }
    int conflictCount() const { return count_; }
    const std::vector<Conflict>& activeConflicts() const { return active_; }

    std::function<void(const Event&)> onEvent;

private:
    std::uint8_t word_ = 0;
    int count_ = 0;
    std::vector<Conflict> active_;
};

// One line of the check's output for an event: "  12.3 信号 10000110 A=赤 B=青 歩=赤" or
// "  12.3 危ない！ 南北(A)と東西(B)が同時に青か黄".
std::u16string EventLine(const CrossingMonitor::Event& event);
// The time column: seconds with one decimal place, right-aligned in six characters.
std::u16string TimeColumn(std::int64_t ms);
// The last line: "結果 問題なし (120.0 秒)" or "結果 危ない！ 2 回 (120.0 秒)".
std::u16string SummaryLine(int conflicts, std::int64_t ms);

} // namespace core
