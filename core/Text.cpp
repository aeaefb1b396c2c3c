#include "core/Text.h"

namespace core {

std::u16string Number(std::int64_t n) {
    std::u16string s;
    for (char c : std::to_string(n))
        s.push_back(char16_t(c));
    return s;
}

} // namespace core
