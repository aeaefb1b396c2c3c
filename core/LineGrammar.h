#pragma once
// The line grammar: what kind of line a text is, and the numbers it holds. Plain C++ with the
// standard library only, shared by the desktop and the browser module.
#include <optional>
#include <string>
#include <string_view>

namespace core {

enum class LineKind { Jump, Count, Input, OutputOn, OutputOff, Time, MyCommand, End };

// Recognition by the characters at fixed places of the text.
LineKind Classify(std::u16string_view line);
// A line with text that is none of the commands: a run ends on it as on an empty line, but the
// pupil did not mean it to end there.
bool IsUnreadableLine(std::u16string_view line);
// Why a line of a program file cannot run as the pupil meant it, or "" when it can: a text that
// is no command, or an output line naming an output other than 1 to 8 (which switches nothing).
std::u16string UnrunnableReason(std::u16string_view line);
// Jump, count and input lines: they end in "行へ" and name a line.
bool IsJumpBearing(std::u16string_view line);
// The two characters before "行へ", spaces removed, as an integer; none when not a number.
std::optional<int> TargetField(std::u16string_view line);
// Characters 6 and 7 of a count line, spaces removed, as an integer; none when not a number.
std::optional<int> CountField(std::u16string_view line);
// The name of a my-command line: the characters from position 7 on, after "マイ命令  ".
std::u16string MyCommandName(std::u16string_view line);
// The my-command line that calls the file name.
std::u16string MyCommandLine(std::u16string_view name);
// The time line of a free interval typed into the free-time dialog ("1.5" → "時間  1.5  秒").
std::u16string TimeLine(std::u16string_view interval);
// The digits and points of the text read as one number.
float NumberInText(std::u16string_view text);

// What an output, input or time line does, read here once for the interpreter and the board.

// The output (1 to 8) an output line switches; none for any other number (0, 9, 1.5, none),
// which switches nothing.
std::optional<int> OutputNumber(std::u16string_view line);
// Whether an input line jumps when the input is on (true) or when it is off (false); none for
// a hand-written line that is no input test.
std::optional<bool> InputJumpsWhenOn(std::u16string_view line);
// Longest time a time line waits; a longer one (only a hand-written or typed-in huge number)
// is cut to it, so the wrap-safe clock difference stays valid.
inline constexpr float LongestWaitSeconds = 86400.0f;
// The seconds a time line waits: a time that cannot be read waits none, a huge one the longest.
float TimeLineSeconds(std::u16string_view line);

inline constexpr std::u16string_view MyCommandWord = u"マイ命令";

} // namespace core
