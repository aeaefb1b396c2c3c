#pragma once
// Program entries and the rows that show them: entry i is program line i + 1, and each row is
// its entry behind the connector columns of the program's jump lines.
#include <string>
#include <vector>

namespace core {

inline constexpr int MaxProgramLines = 20;

// The index of the first empty entry (a placeholder the next entered line fills), or -1. Works
// on any list of texts with a size (the Qt edge's list too).
template <class Entries> int FirstEmpty(const Entries& entries) {
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[i].size() == 0)
            return i;
    return -1;
}

// Full: twenty or more entries and none of them empty.
template <class Entries> bool IsFull(const Entries& entries) {
    return int(entries.size()) >= MaxProgramLines && FirstEmpty(entries) < 0;
}

// The editor's changes to the entries, as a pick makes them. Each says whether it was made; a
// change that would make the program longer than twenty lines is refused (FullReason says
// why to the pupil), and one naming no entry does nothing.
// PlaceLine fills the first empty entry, or adds one; ModifyLine empties an entry for the next
// line; InsertLine puts an empty entry before one.
bool PlaceLine(std::vector<std::u16string>& entries, std::u16string text);
bool ModifyLine(std::vector<std::u16string>& entries, int index);
bool DeleteLine(std::vector<std::u16string>& entries, int index);
bool InsertLine(std::vector<std::u16string>& entries, int index);
const std::u16string& FullReason();

struct ProgramRows {
    std::vector<std::u16string> rows;
    int selected = -1; // the row to select, or -1 for none
};

// The rows of the entries with their connector columns, then the blank row (selected) unless
// in my-command mode or at twenty rows.
ProgramRows MakeProgramRows(const std::vector<std::u16string>& entries, bool myCommandMode);

} // namespace core
