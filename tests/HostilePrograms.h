#pragma once
// Hand-ins as long and as tangled as the wire lets a pupil send (1,000 lines), for the tests and
// the benchmark of the pictures' bounds. Count lines name a target of two digits, jumps and
// input tests any line.
#include "tests/TimingPrograms.h"
#include <algorithm>

struct HostileProgram {
    const char* name;
    QStringList lines;
};

namespace HostileLine {
inline QString jumpTo(int n) { // any target: "飛べ  500行へ"
    return QStringLiteral("飛べ  %1行へ").arg(n);
}
inline QString inputOnTo(int n) {
    return QStringLiteral("入力 ON ") + jumpTo(n);
}
} // namespace HostileLine

// Outputs, waits, input tests and counts in turn, every jump to a line far away.
inline QStringList HostileMixed(int n) {
    using namespace TimingLine;
    QStringList lines;
    for (int i = 1; i <= n; ++i) {
        switch (i % 5) {
        case 0:
            lines << on(i % 8 + 1);
            break;
        case 1:
            lines << time("0.1");
            break;
        case 2:
            lines << HostileLine::inputOnTo((i * 37) % n + 1);
            break;
        case 3:
            lines << count(i % 9 + 1, (i * 13) % 99 + 1);
            break;
        default:
            lines << off(i % 8 + 1);
            break;
        }
    }
    return lines;
}

// Every line a count back to one of the first 99: loops inside loops, each its own lane.
inline QStringList HostileCounts(int n) {
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << TimingLine::count(2, (i * 7) % std::min(i, 99) + 1);
    return lines;
}

// An output between jumps that cross each other all over the program.
inline QStringList HostileJumps(int n) {
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << (i % 2 ? TimingLine::on(i % 8 + 1) : HostileLine::jumpTo((i * 389) % n + 1));
    return lines;
}

// One output blinking as fast as a wait of a tenth of a second lets it.
inline QStringList HostileBlinkOne() {
    using namespace TimingLine;
    return {on(1), time("0.1"), off(1), time("0.1"), jump(1)};
}

// All eight outputs blinking, for as long as it is watched.
inline QStringList HostileBlink() {
    using namespace TimingLine;
    QStringList lines;
    for (int k = 1; k <= 8; ++k)
        lines << on(k);
    lines << time("0.1");
    for (int k = 1; k <= 8; ++k)
        lines << off(k);
    lines << time("0.1") << jump(1);
    return lines;
}

inline QList<HostileProgram> HostilePrograms(int n = 1000) {
    return {{"mixed", HostileMixed(n)},
            {"counts", HostileCounts(n)},
            {"jumps", HostileJumps(n)},
            {"blink one", HostileBlinkOne()},
            {"blink eight", HostileBlink()}};
}
