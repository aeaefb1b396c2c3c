#pragma once
#include <QString>
#include <optional>

enum class LineKind { Jump, Count, Input, OutputOn, OutputOff, Time, MyCommand, End };

// Recognition by the characters at fixed places of the text.
LineKind Classify(const QString& line);
// A line with text that is none of the commands: a run ends on it as on an empty line, but the
// pupil did not mean it to end there.
bool IsUnreadableLine(const QString& line);
// Why a line of a program file cannot run as the pupil meant it, or "" when it can: a text that
// is no command, or an output line naming an output other than 1 to 8 (which switches nothing).
QString UnrunnableReason(const QString& line);
// Jump, count and input lines: they end in "行へ" and name a line.
bool IsJumpBearing(const QString& line);
// The two characters before "行へ", spaces removed, as an integer; none when not a number.
std::optional<int> TargetField(const QString& line);
// Characters 6 and 7 of a count line, spaces removed, as an integer; none when not a number.
std::optional<int> CountField(const QString& line);
// The name of a my-command line: the characters from position 7 on, after "マイ命令  ".
QString MyCommandName(const QString& line);
// The my-command line that calls the file name.
QString MyCommandLine(const QString& name);
// The time line of a free interval typed into the free-time dialog ("1.5" → "時間  1.5  秒").
QString TimeLine(const QString& interval);
// The digits and points of the text read as one number.
float NumberInText(const QString& text);

// What an output, input or time line does, read here once for the interpreter and the board.

// The output (1 to 8) an output line switches; none for any other number (0, 9, 1.5, none),
// which switches nothing.
std::optional<int> OutputNumber(const QString& line);
// Whether an input line jumps when the input is on (true) or when it is off (false); none for
// a hand-written line that is no input test.
std::optional<bool> InputJumpsWhenOn(const QString& line);
// Longest time a time line waits; a longer one (only a hand-written or typed-in huge number)
// is cut to it, so the wrap-safe clock difference stays valid.
inline constexpr float LongestWaitSeconds = 86400.0f;
// The seconds a time line waits: a time that cannot be read waits none, a huge one the longest.
float TimeLineSeconds(const QString& line);

inline const QString MyCommandWord = QStringLiteral("マイ命令");
