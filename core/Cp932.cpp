#include "core/Cp932.h"

#include "Cp932Table.h" // generated from the C library's character map at build time

#include <algorithm>

// The bytes 00 to 7F are the characters 00 to 7F, control codes included (1A, 1C and 7F
// too, which some converters swap); the table only holds what lies beyond.

namespace core {

namespace {

constexpr char16_t Replacement = 0xFFFD;

bool IsLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
bool IsKana(unsigned char b) {
    return b >= 0xA1 && b <= 0xDF;
}

char16_t Pair(unsigned char lead, unsigned char trail) {
    const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0xA0 - 0x81);
    const int column = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + (0x7F - 0x40);
    const char16_t c = cp932::Pairs[row * cp932::TrailsPerLead + column];
    return c == 0 ? Replacement : c;
}

} // namespace

// A lead byte at the very end or before a byte that cannot follow it is one damaged byte; the
// byte after it is read afresh.
std::u16string DecodeCp932(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            text.push_back(char16_t(b));
            i += 1;
        } else if (IsKana(b)) {
            text.push_back(cp932::Kana[b - 0xA1]);
            i += 1;
        } else if (const auto next =
                       i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
                   IsLead(b) && IsTrail(next)) {
            text.push_back(Pair(b, next));
            i += 2;
        } else {
            text.push_back(Replacement);
            i += 1;
        }
    }
    return text;
}

std::optional<std::string> EncodeCp932(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        if (c < 0x80) {
            bytes.push_back(char(c));
        } else if (c == Replacement) {
            // U+FFFD stands for bytes already lost when a damaged file was read; it is written
            // as "?" so that such a program can still be saved.
            bytes.push_back('?');
        } else {
            const auto* end = std::end(cp932::Codes);
            const auto* found = std::lower_bound(
                std::begin(cp932::Codes), end, c,
                [](const cp932::Code& code, char16_t x) { return code.character < x; });
            if (found == end || found->character != c)
                return std::nullopt;
            if (found->bytes > 0xFF)
                bytes.push_back(char(found->bytes >> 8));
            bytes.push_back(char(found->bytes & 0xFF));
        }
    }
    return bytes;
}

} // namespace core
