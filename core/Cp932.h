#pragma once
// Code page 932, the encoding of every program file, temporary file and received program.
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Bytes that are no character of the code page (a stray byte, a lead byte without its second
// byte, an unassigned pair) each become U+FFFD, so a damaged file still reads line for line.
std::u16string DecodeCp932(std::string_view bytes);
// The text in code page 932; none when a character has no form in it (a file must never get
// a "?" in place of a character that was there). U+FFFD, the mark of a damaged byte, is "?".
std::optional<std::string> EncodeCp932(std::u16string_view text);

} // namespace core
