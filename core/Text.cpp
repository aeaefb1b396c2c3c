/*
 * Turns whole numbers into UTF-16 digits and joins pieces into one UTF-16 string.
 */
#include "core/Text.h"

namespace core {

std::u16string Number(std::int64_t n) {
    std::u16string s;
    // std::to_string gives only ASCII digits and '-', so widening each char is exact.
    for (char c : std::to_string(n))
        s.push_back(char16_t(c));
    return s;
}

std::u16string Concat(std::initializer_list<std::u16string_view> pieces) {
    std::u16string s;
    for (std::u16string_view piece : pieces)
        s.append(piece);
    return s;
}

} // namespace core
