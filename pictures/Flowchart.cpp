// The boxes of the flowchart and where each one's arrows go; FlowchartRoutes places the lanes.
#include "pictures/Flowchart.h"
#include "model/LineGrammar.h"
#include "pictures/FlowchartRoutes.h"
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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

QList<Line> ReadLines(const QStringList& lines) {
    const int n = int(lines.size());
    QList<Line> out(n);
    for (int i = 0; i < n; ++i) {
        const QString& text = lines.at(i);
        Line& line = out[i];
        if (text.isEmpty() || IsUnreadableLine(text))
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
            if (text.startsWith(QStringLiteral("入力 ON")) ||
                text.startsWith(QStringLiteral("入力 OF"))) {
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
std::vector<int> ResolveAll(const QList<Line>& lines, QSet<int>& connectors) {
    const int n = int(lines.size());
    enum State : char { Unseen, OnPath, Done };
    std::vector<State> state(size_t(n), Unseen);
    std::vector<int> where(size_t(n), End);
    std::vector<int> path;
    for (int start = 0; start < n; ++start) {
        int i = start;
        int found = End;
        for (;;) {
            if (i < 0 || i >= n || lines.at(i).step == Step::Ends)
                break;
            if (state[size_t(i)] == Done) {
                found = where[size_t(i)];
                break;
            }
            if (lines.at(i).step != Step::Jump) {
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
            i = lines.at(i).target;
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

QString CountText(const QString& line) {
    return QStringLiteral("ｶｳﾝﾀ %1回").arg(CountField(line).value_or(0));
}

QString InputText(const QString& line) {
    return line.startsWith(QStringLiteral("入力 ON")) ? QStringLiteral("入力 ON？")
                                                      : QStringLiteral("入力 OFF？");
}

} // namespace

double FlowTextWidth(const QString& text) {
    double w = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        w += (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)) ? 0.5 : 1.0;
    }
    return w * FlowEm;
}

int FlowchartLayout::boxOfLine(int line) const {
    for (int b = 0; b < boxes.size(); ++b)
        if (boxes.at(b).line == line && line > 0)
            return b;
    return -1;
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
std::vector<Loop> LoopsToDraw(const QList<Line>& read, const std::vector<int>& resolved) {
    std::vector<Loop> candidates;
    for (int i = 0; i < read.size(); ++i) {
        const Line& line = read.at(i);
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

FlowchartLayout layoutFlowchart(const QStringList& lines, const FlowOptions& options) {
    const QList<Line> read = ReadLines(lines);
    QSet<int> connectors;
    const std::vector<int> resolved = ResolveAll(read, connectors);
    const std::vector<Loop> loops =
        options.loopSymbols ? LoopsToDraw(read, resolved) : std::vector<Loop>{};
    // The loop starts above each line, outer first, and the count lines that end a loop.
    std::vector<std::vector<Loop>> startsAt(size_t(read.size()));
    std::vector<bool> endsLoop(size_t(read.size()), false);
    for (const Loop& loop : loops) {
        startsAt[size_t(loop.first)].push_back(loop);
        endsLoop[size_t(loop.last)] = true;
    }

    FlowchartLayout layout;
    QList<int> boxOf(read.size(), -1);
    std::vector<int> firstStartOf(size_t(read.size()), -1); // the outermost start's box
    layout.boxes.append({BoxKind::Terminal, QStringLiteral("はじめ"), 0, {}});
    for (int i = 0; i < read.size(); ++i) {
        const QString& text = lines.at(i);
        for (const Loop& loop : startsAt[size_t(i)]) {
            if (firstStartOf[size_t(i)] < 0)
                firstStartOf[size_t(i)] = int(layout.boxes.size());
            const int times = CountField(lines.at(loop.last)).value_or(0);
            layout.boxes.append(
                {BoxKind::LoopStart, QStringLiteral("ループ %1回").arg(times), 0, {}});
        }
        FlowBox box{BoxKind::Process, text.simplified(), i + 1, {}};
        switch (read.at(i).step) {
        case Step::Ends:
            continue;
        case Step::Jump:
            if (!connectors.contains(i))
                continue;
            box.kind = BoxKind::Connector;
            box.text.clear();
            break;
        case Step::Decision:
            box.kind = BoxKind::Decision;
            box.text = read.at(i).kind == LineKind::Count ? CountText(text) : InputText(text);
            if (endsLoop[size_t(i)]) {
                box.kind = BoxKind::LoopEnd;
                box.text = QStringLiteral("ループ端");
            }
            break;
        case Step::Box:
            if (read.at(i).kind == LineKind::MyCommand) {
                box.kind = BoxKind::Predefined;
                const QString name = MyCommandName(text);
                box.text = name.isEmpty() ? text.simplified() : name;
            }
            break;
        }
        boxOf[i] = int(layout.boxes.size());
        layout.boxes.append(box);
    }
    const int endBox = int(layout.boxes.size());
    layout.boxes.append({BoxKind::Terminal, QStringLiteral("おわり"), 0, {}});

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
        return boxOf.at(line);
    };
    const auto edge = [&layout](int source, int target, const QString& label, bool fromSide) {
        FlowEdge e;
        e.source = source;
        e.target = target;
        e.label = label;
        e.fromSide = fromSide;
        layout.edges.append(e);
    };
    for (int b = 0; b < endBox; ++b) {
        const FlowBox& box = layout.boxes.at(b);
        const int i = box.line - 1; // -1 for はじめ: its flow goes on at line 1
        switch (box.kind) {
        case BoxKind::LoopStart:
            edge(b, b + 1, {}, false); // into the loop: the next start, or its first line
            break;
        case BoxKind::Connector:
            edge(b, boxAt(i, read.at(i).target), {}, false);
            break;
        case BoxKind::Decision: {
            const bool count = read.at(i).kind == LineKind::Count;
            const int times = CountField(lines.at(i)).value_or(0);
            const QString stay =
                count ? QStringLiteral("%1回の後").arg(times) : QStringLiteral("いいえ");
            const QString jump =
                count ? QStringLiteral("%1回まで").arg(times) : QStringLiteral("はい");
            edge(b, boxAt(i, i + 1), stay, false);
            edge(b, boxAt(i, read.at(i).target), jump, true);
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
