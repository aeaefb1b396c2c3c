#include "model/LineGrammar.h"

#include <QByteArray>

#include <cfloat>
#include <charconv>
#include <cmath>

namespace {

const QString JumpEnd = QStringLiteral("行へ");

// A short field with its spaces removed, read as a whole number: only the digits 0 to 9 count,
// so a field like " 1", "1 " or "12" reads and "x1", "1.", "-1" or all spaces do not.
std::optional<int> ReadField(QStringView field) {
    int value = 0;
    int digits = 0;
    for (QChar c : field) {
        if (c == QLatin1Char(' '))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

} // namespace

LineKind Classify(const QString& line) {
    if (line.endsWith(JumpEnd)) {
        if (line.startsWith(QStringLiteral("飛べ")))
            return LineKind::Jump;
        if (line.startsWith(QStringLiteral("ｶｳﾝﾀ")))
            return LineKind::Count;
        return LineKind::Input;
    }
    if (line.endsWith(QLatin1Char('N')))
        return LineKind::OutputOn;
    if (line.endsWith(QLatin1Char('F')))
        return LineKind::OutputOff;
    if (line.endsWith(QStringLiteral("秒")))
        return LineKind::Time;
    if (line.startsWith(QStringLiteral("マ")))
        return LineKind::MyCommand;
    return LineKind::End;
}

bool IsUnreadableLine(const QString& line) {
    return !line.isEmpty() && Classify(line) == LineKind::End;
}

QString UnrunnableReason(const QString& line) {
    if (IsUnreadableLine(line))
        return QStringLiteral("ゼコ君の命令ではありません。");
    const LineKind kind = Classify(line);
    if ((kind == LineKind::OutputOn || kind == LineKind::OutputOff) && !OutputNumber(line))
        return QStringLiteral("出力の番号は 1 から 8 です。");
    return {};
}

bool IsJumpBearing(const QString& line) {
    return line.endsWith(JumpEnd);
}

// A line too short to have two characters before "行へ" names no line.
std::optional<int> TargetField(const QString& line) {
    if (line.size() < 4)
        return std::nullopt;
    return ReadField(QStringView(line).sliced(line.size() - 4, 2));
}

// A line too short to reach characters 6 and 7 holds no count.
std::optional<int> CountField(const QString& line) {
    if (line.size() < 7)
        return std::nullopt;
    return ReadField(QStringView(line).sliced(5, 2));
}

namespace {
const QString MyCommandPrefix = QStringLiteral("マイ命令  ");
} // namespace

QString MyCommandName(const QString& line) {
    return line.size() > MyCommandPrefix.size() ? line.mid(MyCommandPrefix.size()) : QString();
}

QString MyCommandLine(const QString& name) {
    return MyCommandPrefix + name;
}

QString TimeLine(const QString& interval) {
    return QStringLiteral("時間  ") + interval + QStringLiteral("  秒");
}

// Only a hand-written file brings a text whose kept characters are not one decimal number. Such
// a text is read as far as it makes a number, like a classic Val: "1.2.3" (two points) gives
// 1.2, a text with no digit (or only points) gives 0. A number too large for a float gives the
// largest float, never infinity, so a caller can always range-check the result.
float NumberInText(const QString& text) {
    QByteArray kept;
    bool point = false;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            kept.append(char(c.unicode()));
        } else if (c == QLatin1Char('.')) {
            if (point)
                break; // a second point ends the number
            point = true;
            kept.append('.');
        }
    }
    bool anyDigit = false;
    for (char c : kept)
        anyDigit = anyDigit || (c >= '0' && c <= '9');
    if (!anyDigit)
        return 0.0f;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(kept.constData(), kept.constData() + kept.size(),
                                              value, std::chars_format::fixed);
    Q_UNUSED(end);
    if (error == std::errc::result_out_of_range) {
        // Too large (a non-zero digit before the point) or too small to tell from 0.
        const QByteArray whole = kept.left(kept.indexOf('.') < 0 ? kept.size() : kept.indexOf('.'));
        for (char c : whole)
            if (c != '0')
                return FLT_MAX;
        return 0.0f;
    }
    if (error != std::errc())
        return 0.0f;
    return value;
}

std::optional<int> OutputNumber(const QString& line) {
    const float n = NumberInText(line);
    if (!std::isfinite(n) || n < 1.0f || n > 8.0f || n != std::floor(n))
        return std::nullopt;
    return int(n);
}

// Only the first five characters tell: "入力 ON" and "入力 OF".
std::optional<bool> InputJumpsWhenOn(const QString& line) {
    const QString head = line.left(5);
    if (head == QStringLiteral("入力 ON"))
        return true;
    if (head == QStringLiteral("入力 OF"))
        return false;
    return std::nullopt;
}

float TimeLineSeconds(const QString& line) {
    const float x = NumberInText(line);
    if (!std::isfinite(x) || x < 0.0f)
        return 0.0f;
    return x > LongestWaitSeconds ? LongestWaitSeconds : x;
}
