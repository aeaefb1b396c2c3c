// The boxes of the flowchart and where each one's arrows go; FlowchartRoutes places the lanes.
#include "core/Flowchart.h"

#include "core/LineGrammar.h"
#include "core/Text.h"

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

// Where the flow really goes when it reaches line i: jumps are followed to the first line
// that is a box. Jumps that only go round among themselves stop at a connector, one per circle.
int Resolve(const std::vector<Line>& lines, int i, std::set<int>& connectors) {
    std::set<int> seen;
    for (;;) {
        if (i < 0 || i >= int(lines.size()) || lines[size_t(i)].step == Step::Ends)
            return End;
        if (lines[size_t(i)].step != Step::Jump || connectors.count(i))
            return i;
        if (!seen.insert(i).second) {
            connectors.insert(i);
            return i;
        }
        i = lines[size_t(i)].target;
    }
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

FlowchartLayout LayoutFlowchart(const std::vector<std::u16string>& lines) {
    const std::vector<Line> read = ReadLines(lines);
    std::set<int> connectors;
    for (int i = 0; i < int(read.size()); ++i)
        Resolve(read, i, connectors);

    FlowchartLayout layout;
    std::vector<int> boxOf(read.size(), -1);
    layout.boxes.push_back({BoxKind::Terminal, u"はじめ", 0, {}});
    for (int i = 0; i < int(read.size()); ++i) {
        const std::u16string& text = lines[size_t(i)];
        FlowBox box{BoxKind::Process, Simplified(text), i + 1, {}};
        switch (read[size_t(i)].step) {
        case Step::Ends:
            continue;
        case Step::Jump:
            if (!connectors.count(i))
                continue;
            box.kind = BoxKind::Connector;
            box.text.clear();
            break;
        case Step::Decision:
            box.kind = BoxKind::Decision;
            box.text = read[size_t(i)].kind == LineKind::Count ? CountText(text) : InputText(text);
            break;
        case Step::Box:
            if (read[size_t(i)].kind == LineKind::MyCommand) {
                box.kind = BoxKind::Predefined;
                const std::u16string name = MyCommandName(text);
                box.text = name.empty() ? Simplified(text) : name;
            }
            break;
        }
        boxOf[size_t(i)] = int(layout.boxes.size());
        layout.boxes.push_back(box);
    }
    const int endBox = int(layout.boxes.size());
    layout.boxes.push_back({BoxKind::Terminal, u"おわり", 0, {}});

    const auto boxAt = [&](int i) {
        const int line = Resolve(read, i, connectors);
        return line == End ? endBox : boxOf[size_t(line)];
    };
    for (int b = 0; b < endBox; ++b) {
        const FlowBox& box = layout.boxes[size_t(b)];
        const int i = box.line - 1; // -1 for はじめ: its flow goes on at line 1
        if (box.kind == BoxKind::Connector) {
            layout.edges.push_back({b, boxAt(read[size_t(i)].target), 0, false, {}, {}, {}});
            continue;
        }
        if (box.kind != BoxKind::Decision) {
            layout.edges.push_back({b, boxAt(i + 1), 0, false, {}, {}, {}});
            continue;
        }
        const bool count = read[size_t(i)].kind == LineKind::Count;
        const std::u16string times = Number(CountField(lines[size_t(i)]).value_or(0));
        const std::u16string stay = count ? Concat({times, u"回の後"}) : u"いいえ";
        const std::u16string jump = count ? Concat({times, u"回まで"}) : u"はい";
        layout.edges.push_back({b, boxAt(i + 1), 0, false, stay, {}, {}});
        layout.edges.push_back({b, boxAt(read[size_t(i)].target), 0, true, jump, {}, {}});
    }
    PlaceFlowchart(layout);
    return layout;
}

} // namespace core
