// The boxes of the flowchart and where each one's arrows go; FlowchartRoutes.cpp places them.
#include "core/Flowchart.h"

#include "core/LineGrammar.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace core {

namespace {

constexpr int End = -1; // the run ends here: おわり

// What one program line does to the flow.
enum class Step { Box, Jump, Decision, Ends };

struct Line {
    Step step = Step::Ends;
    LineKind kind = LineKind::End;
    int target = End; // the line a jump or a decision names, as an index
};

// A line number as the run takes it: 1 to n is a line, anything else ends the run.
int IndexOf(float lineNumber, int n) {
    if (!std::isfinite(lineNumber) || lineNumber < 1.0f || lineNumber > float(n))
        return End;
    return int(lineNumber) - 1;
}

bool TestsInput(std::u16string_view text) {
    return text.starts_with(u"入力 ON") || text.starts_with(u"入力 OF");
}

std::vector<Line> ReadLines(const std::vector<std::u16string>& lines) {
    const int n = int(lines.size());
    std::vector<Line> out(lines.size());
    for (int i = 0; i < n; ++i) {
        const std::u16string& text = lines[size_t(i)];
        Line& line = out[size_t(i)];
        if (text.empty() || IsUnreadableLine(text))
            continue; // a line that is no command ends the run as an empty one does
        line.kind = Classify(text);
        switch (line.kind) {
        case LineKind::Jump:
            line.step = Step::Jump;
            line.target = IndexOf(NumberInText(text), n);
            break;
        case LineKind::Count:
            line.step = Step::Decision;
            line.target = IndexOf(float(TargetField(text).value_or(0)), n);
            break;
        case LineKind::Input:
            // A hand-written line that tests neither way goes on at line 1 whatever the input.
            if (TestsInput(text)) {
                line.step = Step::Decision;
                line.target = IndexOf(NumberInText(text), n);
            } else {
                line.step = Step::Jump;
                line.target = n > 0 ? 0 : End;
            }
            break;
        default:
            line.step = Step::Box;
            break;
        }
    }
    return out;
}

// Where the flow really goes when it reaches each line: jumps are followed to the first line
// that is a box. Jumps that only go round among themselves stop at a connector, one per circle.
// Every line is walked once, so a thousand jumps in a chain cost a thousand steps.
std::vector<int> ResolveAll(const std::vector<Line>& lines, std::set<int>& connectors) {
    const int n = int(lines.size());
    enum State : char { Unseen, OnPath, Done };
    std::vector<State> state(size_t(n), Unseen);
    std::vector<int> where(size_t(n), End);
    std::vector<int> path;
    for (int start = 0; start < n; ++start) {
        int i = start;
        int found = End;
        for (;;) {
            if (i < 0 || i >= n || lines[size_t(i)].step == Step::Ends)
                break;
            if (state[size_t(i)] == Done) {
                found = where[size_t(i)];
                break;
            }
            if (lines[size_t(i)].step != Step::Jump) {
                found = i;
                break;
            }
            if (state[size_t(i)] == OnPath) {
                connectors.insert(i);
                found = i;
                break;
            }
            state[size_t(i)] = OnPath;
            path.push_back(i);
            i = lines[size_t(i)].target;
        }
        for (int p : path) {
            state[size_t(p)] = Done;
            where[size_t(p)] = found;
        }
        path.clear();
        if (state[size_t(start)] != Done) {
            state[size_t(start)] = Done;
            where[size_t(start)] = found;
        }
    }
    return where;
}

std::u16string CountText(std::u16string_view line) {
    return Concat({u"ｶｳﾝﾀ ", Number(CountField(line).value_or(0)), u"回"});
}

std::u16string InputText(std::u16string_view line) {
    return line.starts_with(u"入力 ON") ? u"入力 ON？" : u"入力 OFF？";
}

// The white space a box drops, as the Qt edge's texts have always known it.
bool IsSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::u16string Simplified(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    bool space = false;
    for (char16_t c : text) {
        if (IsSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out.push_back(u' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

double FlowTextWidth(std::u16string_view text) {
    double w = 0;
    for (char16_t u : text)
        w += (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)) ? 0.5 : 1.0;
    return w * FlowEm;
}

namespace {

// A count loop drawn with the loop-limit pair: from line first (its start stands above it) to
// the count line last, both indices.
struct Loop {
    int first;
    int last;
};

// The count loops the pair can draw: a count back to a line that is a box, each either
// inside another or apart from it. Of two that cross, the one met first keeps the pair and
// the other its diamond.
std::vector<Loop> LoopsToDraw(const std::vector<Line>& read, const std::vector<int>& resolved) {
    std::vector<Loop> candidates;
    for (int i = 0; i < int(read.size()); ++i) {
        const Line& line = read[size_t(i)];
        if (line.kind == LineKind::Count && line.step == Step::Decision && line.target >= 0 &&
            line.target <= i && resolved[size_t(line.target)] == line.target)
            candidates.push_back({line.target, i});
    }
    // Outer loops first among those that start on one line; a stack of the open ones.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Loop& a, const Loop& b) {
        return a.first < b.first || (a.first == b.first && a.last > b.last);
    });
    std::vector<Loop> open;
    std::vector<Loop> drawn;
    for (const Loop& loop : candidates) {
        while (!open.empty() && open.back().last < loop.first)
            open.pop_back();
        if (!open.empty() && open.back().last < loop.last)
            continue; // it crosses the open one
        open.push_back(loop);
        drawn.push_back(loop);
    }
    return drawn;
}

} // namespace

FlowchartLayout LayoutFlowchart(const std::vector<std::u16string>& lines,
                                const FlowOptions& options) {
    const std::vector<Line> read = ReadLines(lines);
    const size_t n = read.size();
    std::set<int> connectors;
    const std::vector<int> resolved = ResolveAll(read, connectors);
    const std::vector<Loop> loops =
        options.loopSymbols ? LoopsToDraw(read, resolved) : std::vector<Loop>{};
    // The loop starts above each line, outer first, and the count lines that end a loop.
    std::vector<std::vector<Loop>> startsAt(n);
    std::vector<bool> endsLoop(n, false);
    for (const Loop& loop : loops) {
        startsAt[size_t(loop.first)].push_back(loop);
        endsLoop[size_t(loop.last)] = true;
    }

    FlowchartLayout layout;
    std::vector<int> boxOf(n, -1);
    std::vector<int> firstStartOf(n, -1); // the outermost start's box
    layout.boxes.push_back({BoxKind::Terminal, u"はじめ", 0, {}});
    for (size_t i = 0; i < n; ++i) {
        const std::u16string& text = lines[i];
        for (const Loop& loop : startsAt[i]) {
            if (firstStartOf[i] < 0)
                firstStartOf[i] = int(layout.boxes.size());
            const int times = CountField(lines[size_t(loop.last)]).value_or(0);
            layout.boxes.push_back(
                {BoxKind::LoopStart, Concat({u"ループ ", Number(times), u"回"}), 0, {}});
        }
        FlowBox box{BoxKind::Process, Simplified(text), int(i) + 1, {}};
        switch (read[i].step) {
        case Step::Ends:
            continue;
        case Step::Jump:
            if (!connectors.count(int(i)))
                continue;
            box.kind = BoxKind::Connector;
            box.text.clear();
            break;
        case Step::Decision:
            box.kind = BoxKind::Decision;
            box.text = read[i].kind == LineKind::Count ? CountText(text) : InputText(text);
            if (endsLoop[i]) {
                box.kind = BoxKind::LoopEnd;
                box.text = u"ループ端";
            }
            break;
        case Step::Box:
            if (read[i].kind == LineKind::MyCommand) {
                box.kind = BoxKind::Predefined;
                const std::u16string name = MyCommandName(text);
                box.text = name.empty() ? Simplified(text) : name;
            }
            break;
        }
        boxOf[i] = int(layout.boxes.size());
        layout.boxes.push_back(box);
    }
    const int endBox = int(layout.boxes.size());
    layout.boxes.push_back({BoxKind::Terminal, u"おわり", 0, {}});

    // The box the flow from line from (an index; -1 for はじめ) comes to when it goes on at line
    // i: a loop's start when it comes from outside that loop.
    const auto boxAt = [&](int from, int i) {
        const int line = i >= 0 && i < int(resolved.size()) ? resolved[size_t(i)] : End;
        if (line == End)
            return endBox;
        int start = firstStartOf[size_t(line)];
        for (const Loop& loop : startsAt[size_t(line)]) {
            if (from < loop.first || from > loop.last)
                return start;
            ++start;
        }
        return boxOf[size_t(line)];
    };
    const auto edge = [&layout](int source, int target, std::u16string label, bool fromSide) {
        FlowEdge e;
        e.source = source;
        e.target = target;
        e.label = std::move(label);
        e.fromSide = fromSide;
        layout.edges.push_back(std::move(e));
    };
    for (int b = 0; b < endBox; ++b) {
        const FlowBox& box = layout.boxes[size_t(b)];
        const int i = box.line - 1; // -1 for はじめ: its flow goes on at line 1
        switch (box.kind) {
        case BoxKind::LoopStart:
            edge(b, b + 1, {}, false); // into the loop: the next start, or its first line
            break;
        case BoxKind::Connector:
            edge(b, boxAt(i, read[size_t(i)].target), {}, false);
            break;
        case BoxKind::Decision: {
            const bool count = read[size_t(i)].kind == LineKind::Count;
            const std::u16string times = Number(CountField(lines[size_t(i)]).value_or(0));
            edge(b, boxAt(i, i + 1), count ? Concat({times, u"回の後"}) : u"いいえ", false);
            edge(b, boxAt(i, read[size_t(i)].target), count ? Concat({times, u"回まで"}) : u"はい",
                 true);
            break;
        }
        default: // the loop's end goes on after the loop, as every box goes on to the next line
            edge(b, boxAt(i, i + 1), {}, false);
            break;
        }
    }
    PlaceFlowchart(layout);
    return layout;
}

} // namespace core
