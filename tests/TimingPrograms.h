#pragma once
// One table of programs that every place running a pupil's program runs alike: the main
// window, the crossing simulator's check, the interpreter in virtual time and the board's own
// firmware. Each place's test walks the table and compares the output words it sees, in order
// and in time, with the interpreter in virtual time.
//
// Plain data: the program's lines as the editor stores them, the my-command files it calls
// (written into the class folder by the test), when the push button is pressed (each press
// lasts TimingPressMs) and how long the run is watched. A wait of L ms lasts
// 10 * (L / 10 + 2) ms, so the pause after every line is 120 ms.
#include "model/ProgramFile.h"
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

struct TimingFile {
    QString name; // the file name in the class folder, as the my-command line names it
    QStringList lines;
};

struct TimingProgram {
    const char* name;
    QStringList lines;
    QList<TimingFile> myCommands;
    QList<int> pressesMs; // the button goes on at these times from the start (5 ms past a pass)
    int runMs;            // output changes before this time count; a run still going is stopped
                          // after it (5 ms past a pass, so that no change falls on it)
    // For some: the changes worked out by hand from the model, "ms:word ms:word ...".
    const char* expected = nullptr;
};

inline constexpr int TimingPressMs = 500;

// Writes the program's my-command files into the class folder, as the editor saves them; false
// when one cannot be written.
inline bool WriteTimingFiles(const TimingProgram& program, const QString& folder) {
    for (const TimingFile& f : program.myCommands)
        if (!WriteNewProgramText(QDir(folder).filePath(f.name), ProgramText(f.lines)))
            return false;
    return true;
}

namespace TimingLine {
inline QString two(int n) {
    return n < 10 ? QString::number(n) + QLatin1Char(' ') : QString::number(n);
}
inline QString on(int n) {
    return QStringLiteral("出力  %1  ON").arg(n);
}
inline QString off(int n) {
    return QStringLiteral("出力  %1  OFF").arg(n);
}
inline QString time(const char* seconds) { // a free time: "時間  0.5  秒"
    return QStringLiteral("時間  ") + QLatin1String(seconds) + QStringLiteral("  秒");
}
inline QString listedTime(int seconds) { // "時間  5  秒", "時間  40 秒"
    return QStringLiteral("時間  ") + two(seconds) + QStringLiteral(" 秒");
}
inline QString jump(int n) { // targets up to 99
    return QStringLiteral("飛べ  ") + two(n) + QStringLiteral("行へ");
}
inline QString count(int times, int target) {
    return QStringLiteral("ｶｳﾝﾀ ") + two(times) + QStringLiteral("回 ") + jump(target);
}
inline QString inputOn(int target) {
    return QStringLiteral("入力 ON ") + jump(target);
}
inline QString inputOff(int target) {
    return QStringLiteral("入力 OFF ") + jump(target);
}
inline QString my(const char* name) {
    return QStringLiteral("マイ命令  ") + QLatin1String(name);
}
} // namespace TimingLine

// A long program: outputs switched in turn, a count that goes back once to the middle (jump
// targets go up to 99).
inline QStringList TimingLongProgram(int lines) {
    using namespace TimingLine;
    QStringList out;
    for (int i = 0; i < lines - 2; ++i)
        out.append((i / 8) % 2 == 0 ? on(i % 8 + 1) : off(i % 8 + 1));
    out.append(count(1, lines / 2));
    out.append(off(8));
    return out;
}

inline QList<TimingProgram> TimingPrograms() {
    using namespace TimingLine;
    const QString end; // an empty line
    return {
        {"every output on and off",
         {on(1), on(2), on(3), on(4), on(5), on(6), on(7), on(8), off(1), off(2), off(3), off(4),
          off(5), off(6), off(7), off(8)},
         {},
         {},
         3005,
         "0:1 120:3 240:7 360:15 480:31 600:63 720:127 840:255 960:254 1080:252 1200:248 "
         "1320:240 1440:224 1560:192 1680:128 1800:0"},
        {"free times at the edges of a pass",
         {on(1), time("0"),     off(1), time("0.001"), on(1), time("0.009"), off(1), time("0.01"),
          on(1), time("0.011"), off(1), time("0.05"),  on(1), time("0.099"), off(1), time("0.15"),
          on(1), time("0.7"),   off(1), time("1.25"),  on(2)},
         {},
         {},
         6005},
        {"listed times",
         {on(1), time("0.5"), on(2), listedTime(1), on(3), listedTime(2), off(1), listedTime(3),
          off(2), listedTime(5), off(3)},
         {},
         {},
         13005},
        {"blink, endless", {on(1), time("0.5"), off(1), time("0.5"), jump(1)}, {}, {}, 5005},
        {"count loop to the end",
         {on(1), on(2), off(1), off(2), count(3, 1), on(8), listedTime(1)},
         {},
         {},
         4005},
        {"nested counts",
         {on(1), on(2), off(2), count(2, 2), off(1), count(3, 1), on(8)},
         {},
         {},
         8005},
        {"input wait, pressed once",
         {on(1), inputOff(2), off(1), on(2), end, on(3)},
         {},
         {1235},
         3005},
        {"input tests both ways, pressed twice",
         {on(1), inputOn(5), on(2), jump(2), off(2), on(3), inputOff(6), off(3), on(4), jump(2)},
         {},
         {705, 2505},
         5005},
        {"twenty lines",
         {on(1), on(2),         time("0.5"), off(1),       count(2, 2), on(3), time("1.5"),
          on(4), on(5),         off(3),      count(3, 9),  inputOn(14), on(6), on(7),
          on(8), listedTime(1), off(8),      count(1, 12), off(2),      off(7)},
         {},
         {6005},
         12005},
        {"twenty lines, empty last lines, no jump",
         {on(1),  on(2),  on(3),  on(4),  on(5),  on(6),  on(7), on(8), off(1), off(2),
          off(3), off(4), off(5), off(6), off(7), off(8), on(1), end,   end,    end},
         {},
         {},
         4005},
        {"twenty lines, empty last line with a jump",
         {on(1),  on(2),  on(3),  on(4),  on(5),  on(6),  on(7), on(8),        off(1), off(2),
          off(3), off(4), off(5), off(6), off(7), off(8), on(1), count(1, 17), on(2),  end},
         {},
         {},
         4005},
        {"120 lines", TimingLongProgram(120), {}, {}, 23005},
        {"end line in the middle, no jump",
         {on(1), on(2), end, on(3)},
         {},
         {},
         2005,
         "0:1 120:3 740:0"},
        {"end line in the middle with a jump",
         {on(1), count(2, 1), on(2), end, on(3), jump(1)},
         {},
         {},
         2005},
        {"empty last line, no jump",
         {on(1), off(1), on(2), end},
         {},
         {},
         2005,
         "0:1 120:0 240:2 560:0"},
        {"empty last line with a count",
         {on(1), off(1), count(1, 1), on(2), end},
         {},
         {},
         2005,
         "0:1 120:0 360:1 480:0 720:2 1340:0"},
        {"empty last lines with an input line", {on(1), inputOn(1), on(2), end, end}, {}, {}, 2005},
        {"my-command",
         {on(1), my("a.zkw"), on(3), time("0.5")},
         {{"a.zkw", {on(2), time("0.3"), off(1)}}},
         {},
         2005,
         "0:1 240:3 800:2 920:0 920:1 920:5 1880:0"},
        {"my-command with an empty line inside",
         {on(1), my("a.zkw"), off(1)},
         {{"a.zkw", {on(2), end, on(3)}}},
         {},
         2005},
        {"my-command with a count and an empty last line",
         {on(1), my("a.zkw"), on(8)},
         {{"a.zkw", {on(3), off(3), count(2, 1), end}}},
         {},
         3005},
        {"my-command jumping past its end",
         {on(1), my("a.zkw"), off(1)},
         {{"a.zkw", {on(4), jump(9), on(5)}}},
         {},
         2005},
        {"my-command in a count loop, its own counts fresh each call",
         {on(1), my("a.zkw"), count(2, 2), off(1)},
         {{"a.zkw", {on(2), off(2), count(1, 1)}}},
         {},
         5005},
        {"two my-commands, one called twice",
         {my("a.zkw"), my("b.zkw"), on(7), my("a.zkw")},
         {{"a.zkw", {on(5), on(6)}}, {"b.zkw", {on(6), off(5)}}},
         {},
         3005},
        {"my-command waiting for the button",
         {on(1), my("a.zkw"), on(3)},
         {{"a.zkw", {on(2), inputOff(2), off(2)}}},
         {905},
         3005},
        {"empty my-command and one of empty lines",
         {on(1), my("a.zkw"), on(2), my("b.zkw"), on(3)},
         {{"a.zkw", {}}, {"b.zkw", {on(4), end, end}}},
         {},
         3005},
    };
}
