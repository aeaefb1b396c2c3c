#include "core/LineGrammar.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace core {

namespace {

constexpr std::u16string_view JumpEnd = u"行へ";
constexpr std::u16string_view MyCommandPrefix = u"マイ命令  ";

// A short field with its spaces removed, read as a whole number: only the digits 0 to 9 count,
// so a field like " 1", "1 " or "12" reads and "x1", "1.", "-1" or all spaces do not.
std::optional<int> ReadField(std::u16string_view field) {
    int value = 0;
    int digits = 0;
    for (char16_t c : field) {
        if (c == u' ')
            continue;
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

// The kept digits and point as a float, correctly rounded; out of range says whether the text
// was too large or too small for a float. A standard library without the floating-point
// from_chars (the module's) reads it with strtof, which is as exact; its only locale there is
// "C", so the point is always '.'.
bool ReadFloat(const std::string& kept, float& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    const auto [end, error] =
        std::from_chars(kept.data(), kept.data() + kept.size(), value, std::chars_format::fixed);
    (void)end;
    if (error == std::errc::result_out_of_range)
        return false;
    if (error != std::errc())
        value = 0.0f;
    return true;
#else
    errno = 0;
    value = std::strtof(kept.c_str(), nullptr);
    return errno != ERANGE;
#endif
}

} // namespace

LineKind Classify(std::u16string_view line) {
    if (line.ends_with(JumpEnd)) {
        if (line.starts_with(u"飛べ"))
            return LineKind::Jump;
        if (line.starts_with(u"ｶｳﾝﾀ"))
            return LineKind::Count;
        return LineKind::Input;
    }
    if (line.ends_with(u'N'))
        return LineKind::OutputOn;
    if (line.ends_with(u'F'))
        return LineKind::OutputOff;
    if (line.ends_with(u"秒"))
        return LineKind::Time;
    if (line.starts_with(u"マ"))
        return LineKind::MyCommand;
    return LineKind::End;
}

bool IsUnreadableLine(std::u16string_view line) {
    return !line.empty() && Classify(line) == LineKind::End;
}

std::u16string UnrunnableReason(std::u16string_view line) {
    if (IsUnreadableLine(line))
        return u"ゼコ君の命令ではありません。";
    const LineKind kind = Classify(line);
    if ((kind == LineKind::OutputOn || kind == LineKind::OutputOff) && !OutputNumber(line))
        return u"出力の番号は 1 から 8 です。";
    return {};
}

bool IsJumpBearing(std::u16string_view line) {
    return line.ends_with(JumpEnd);
}

// A line too short to have two characters before "行へ" names no line.
std::optional<int> TargetField(std::u16string_view line) {
    if (line.size() < 4)
        return std::nullopt;
    return ReadField(line.substr(line.size() - 4, 2));
}

// A line too short to reach characters 6 and 7 holds no count.
std::optional<int> CountField(std::u16string_view line) {
    if (line.size() < 7)
        return std::nullopt;
    return ReadField(line.substr(5, 2));
}

std::u16string MyCommandName(std::u16string_view line) {
    return line.size() > MyCommandPrefix.size()
               ? std::u16string(line.substr(MyCommandPrefix.size()))
               : std::u16string();
}

std::u16string MyCommandLine(std::u16string_view name) {
    return std::u16string(MyCommandPrefix).append(name);
}

std::u16string TimeLine(std::u16string_view interval) {
    return std::u16string(u"時間  ").append(interval).append(u"  秒");
}

// Only a hand-written file brings a text whose kept characters are not one decimal number. Such
// a text is read as far as it makes a number, like a classic Val: "1.2.3" (two points) gives
// 1.2, a text with no digit (or only points) gives 0. A number too large for a float gives the
// largest float, never infinity, so a caller can always range-check the result.
float NumberInText(std::u16string_view text) {
    std::string kept;
    bool point = false;
    bool anyDigit = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            kept.push_back(char(c));
            anyDigit = true;
        } else if (c == u'.') {
            if (point)
                break; // a second point ends the number
            point = true;
            kept.push_back('.');
        }
    }
    if (!anyDigit)
        return 0.0f;
    float value = 0.0f;
    if (!ReadFloat(kept, value)) {
        // Too large (a non-zero digit before the point) or too small to tell from 0.
        const std::string whole = kept.substr(0, kept.find('.'));
        return whole.find_first_not_of('0') != std::string::npos ? FLT_MAX : 0.0f;
    }
    return value;
}

std::optional<int> OutputNumber(std::u16string_view line) {
    const float n = NumberInText(line);
    if (!std::isfinite(n) || n < 1.0f || n > 8.0f || n != std::floor(n))
        return std::nullopt;
    return int(n);
}

// Only the first five characters tell: "入力 ON" and "入力 OF".
std::optional<bool> InputJumpsWhenOn(std::u16string_view line) {
    const std::u16string_view head = line.substr(0, 5);
    if (head == u"入力 ON")
        return true;
    if (head == u"入力 OF")
        return false;
    return std::nullopt;
}

float TimeLineSeconds(std::u16string_view line) {
    const float x = NumberInText(line);
    if (!std::isfinite(x) || x < 0.0f)
        return 0.0f;
    return x > LongestWaitSeconds ? LongestWaitSeconds : x;
}

} // namespace core
