#pragma once
// A program turned into the compact image the board stores and runs by itself: one record per
// line, the program first and then every my-command file it calls, each file once, behind a
// version byte and ahead of a checksum (firmware/board_format.h). The board runs the lines
// with the same meaning and timing as the desktop interpreter, a my-command call included.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct BoardProgram {
    std::string image;      // the image's bytes; empty when the program was refused
    int badLine = -1;       // index of the line the board cannot run (in badFile), or -1
    std::u16string badFile; // the my-command file of that line; empty for the program itself
    std::u16string message; // why it was refused, in Japanese, naming the file or the line

    bool ok() const { return !image.empty(); }
};

// The lines of the my-command file a line names; none, with the reason in Japanese, when the
// file cannot be read.
using MyCommandReader = std::function<std::optional<std::vector<std::u16string>>(
    const std::u16string& name, std::u16string* reason)>;

// Checks every line of the program and of the my-commands it calls, and builds the image; the
// first line the board cannot run (a text outside the vocabulary, a number out of range, a
// my-command inside a my-command) refuses the whole program, and so does a program too large
// for the board. fileName names the program in that message; without a reader every
// my-command line is refused.
BoardProgram CompileBoardProgram(const std::vector<std::u16string>& lines,
                                 std::u16string_view fileName = {},
                                 const MyCommandReader& readMyCommand = {});

} // namespace core
