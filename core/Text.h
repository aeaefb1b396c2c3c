#pragma once
// Text in the core is UTF-16 (std::u16string), as in the Qt edge and in the browser: a
// character's place in a line is the same number everywhere.
#include <cstdint>
#include <string>

namespace core {

// A whole number in decimal digits: 12 → "12", -3 → "-3".
std::u16string Number(std::int64_t n);

} // namespace core
