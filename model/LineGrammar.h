#pragma once
#include <QString>
#include <optional>

enum class LineKind { Jump, Count, Input, OutputOn, OutputOff, Time, MyCommand, End };

// Recognition by the characters at fixed places of the text.
LineKind Classify(const QString& line);
// Jump, count and input lines: they end in "行へ" and name a line.
bool IsJumpBearing(const QString& line);
// The two characters before "行へ", spaces removed, as an integer; none when not a number.
std::optional<int> TargetField(const QString& line);
// Characters 6 and 7 of a count line, spaces removed, as an integer; none when not a number.
std::optional<int> CountField(const QString& line);
// The name of a my-command line: the characters from position 7 on.
QString MyCommandName(const QString& line);
// The digits and points of the text read as one number.
float NumberInText(const QString& text);

inline const QString MyCommandWord = QStringLiteral("マイ命令");
inline const QString MyCommandPrefix = QStringLiteral("マイ命令  ");
