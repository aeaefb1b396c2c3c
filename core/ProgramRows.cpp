#include "core/ProgramRows.h"

#include "core/LineGrammar.h"

#include <string_view>

namespace core {

namespace {

// One jump-bearing line: its row and the row of the line it names.
struct Connector {
    int from;
    int to;
};

// The column that one connector puts in front of row i. Rows outside the program are simply
// never asked for, so a target beyond the last line leaves the forward line without its end
// and a target of 0 leaves the backward line without its start.
std::u16string_view Column(const Connector& c, int i) {
    constexpr std::u16string_view blank = u"  ";
    if (c.to == c.from)
        return i == c.from ? u"◆" : blank;
    if (c.to > c.from) { // forward: heavy lines
        if (i < c.from || i > c.to)
            return blank;
        return i == c.from ? u"┏" : i == c.to ? u"┗" : u"┃";
    }
    if (i < c.to || i > c.from) // backward: light lines
        return blank;
    return i == c.to ? u"┌" : i == c.from ? u"└" : u"│";
}

} // namespace

bool PlaceLine(std::vector<std::u16string>& entries, std::u16string text) {
    if (IsFull(entries))
        return false;
    const int empty = FirstEmpty(entries);
    if (empty >= 0)
        entries[size_t(empty)] = std::move(text);
    else
        entries.push_back(std::move(text));
    return true;
}

bool ModifyLine(std::vector<std::u16string>& entries, int index) {
    if (index < 0 || index >= int(entries.size()))
        return false;
    entries[size_t(index)].clear();
    return true;
}

bool DeleteLine(std::vector<std::u16string>& entries, int index) {
    if (index < 0 || index >= int(entries.size()))
        return false;
    entries.erase(entries.begin() + index);
    return true;
}

bool InsertLine(std::vector<std::u16string>& entries, int index) {
    if (index < 0 || index >= int(entries.size()) || int(entries.size()) >= MaxProgramLines)
        return false;
    entries.insert(entries.begin() + index, std::u16string());
    return true;
}

const std::u16string& FullReason() {
    static const std::u16string reason = u"プログラムは 20 行までです。";
    return reason;
}

ProgramRows MakeProgramRows(const std::vector<std::u16string>& entries, bool myCommandMode) {
    const int n = int(entries.size());

    // A jump-bearing line whose target field is not a number (only a hand-written file brings
    // one) names no line: it gets no connector column and the other columns line up as usual.
    std::vector<Connector> connectors;
    for (int j = 0; j < n; ++j) {
        if (!IsJumpBearing(entries[size_t(j)]))
            continue;
        if (const std::optional<int> target = TargetField(entries[size_t(j)]))
            connectors.push_back({j, *target - 1});
    }

    ProgramRows result;
    result.rows.reserve(size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        std::u16string row;
        row.reserve(connectors.size() * 2 + entries[size_t(i)].size());
        // A later line's column stands further to the left.
        for (auto c = connectors.crbegin(); c != connectors.crend(); ++c)
            row.append(Column(*c, i));
        row.append(entries[size_t(i)]);
        result.rows.push_back(std::move(row));
    }
    if (!myCommandMode && n < MaxProgramLines) {
        result.rows.emplace_back();
        result.selected = n;
    }
    return result;
}

} // namespace core
