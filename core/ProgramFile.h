#pragma once
// The text of a program file: code page 932, one entry per line, every line ended by CR LF.
// The bytes come from and go to the caller; nothing here touches a file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A program has at most twenty lines; a file beyond these bounds is no program (a wrong pick,
// a log, a picture) and is refused before it can fill memory or the view.
inline constexpr std::int64_t MaxProgramFileBytes = 256 * 1024;
inline constexpr int MaxProgramFileLines = 1000;

// What reading a program file's bytes gave.
struct ProgramLoad {
    std::u16string reason;               // "" when read, otherwise why not
    std::vector<std::u16string> entries; // the lines, without those holding ';'
    int skipped = 0;                     // how many lines held ';'
    bool utf8 = false;                   // the file was written in UTF-8 and read so
};

// The entries of a file's bytes. Lines holding ';' are left out; a file larger than the bounds,
// or holding a zero byte (a binary file picked by mistake), is refused. A file in UTF-8 (as a
// text editor may write it, with or without its byte-order mark) is read as UTF-8.
ProgramLoad ReadProgramBytes(std::string_view bytes);
// Why a file is not read: it is missing (or cannot be read), or it is too large.
std::u16string MissingFileReason();
std::u16string TooLargeReason();
// Whole lines: CR LF ends a line, and so does a lone CR or LF; a last line without its line end
// still counts.
std::vector<std::u16string> SplitLines(std::u16string_view text);
// Every entry followed by CR LF.
std::u16string ProgramText(const std::vector<std::u16string>& lines);
// Every find in text replaced, the search going on behind each replacement.
std::u16string ReplaceText(std::u16string_view text, std::u16string_view find,
                           std::u16string_view replacement);

} // namespace core
