#pragma once
// Text in the core is UTF-16 (std::u16string), as in the Qt edge and in the browser: a
// character's place in a line is the same number everywhere.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace core {

// A whole number in decimal digits: 12 → "12", -3 → "-3".
std::u16string Number(std::int64_t n);
// The pieces one after the other.
std::u16string Concat(std::initializer_list<std::u16string_view> pieces);

} // namespace core
