// The boxes of the flowchart and where each one's arrows go; FlowchartRoutes places the lanes.
#include "pictures/Flowchart.h"
#include "model/LineGrammar.h"
#include "pictures/FlowchartRoutes.h"
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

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

// Where the flow really goes when it reaches line i: jumps are followed to the first line
// that is a box. Jumps that only go round among themselves stop at a connector, one per circle.
int Resolve(const QList<Line>& lines, int i, QSet<int>& connectors) {
    QSet<int> seen;
    for (;;) {
        if (i < 0 || i >= lines.size() || lines.at(i).step == Step::Ends)
            return End;
        if (lines.at(i).step != Step::Jump || connectors.contains(i))
            return i;
        if (seen.contains(i)) {
            connectors.insert(i);
            return i;
        }
        seen.insert(i);
        i = lines.at(i).target;
    }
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

FlowchartLayout layoutFlowchart(const QStringList& lines) {
    const QList<Line> read = ReadLines(lines);
    QSet<int> connectors;
    for (int i = 0; i < read.size(); ++i)
        Resolve(read, i, connectors);

    FlowchartLayout layout;
    QList<int> boxOf(read.size(), -1);
    layout.boxes.append({BoxKind::Terminal, QStringLiteral("はじめ"), 0, {}});
    for (int i = 0; i < read.size(); ++i) {
        const QString& text = lines.at(i);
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

    const auto boxAt = [&](int i) {
        const int line = Resolve(read, i, connectors);
        return line == End ? endBox : boxOf.at(line);
    };
    for (int b = 0; b < endBox; ++b) {
        const FlowBox& box = layout.boxes.at(b);
        const int i = box.line - 1; // -1 for はじめ: its flow goes on at line 1
        if (box.kind == BoxKind::Connector) {
            layout.edges.append({b, boxAt(read.at(i).target), 0, false, {}, {}, {}});
            continue;
        }
        if (box.kind != BoxKind::Decision) {
            layout.edges.append({b, boxAt(i + 1), 0, false, {}, {}, {}});
            continue;
        }
        const bool count = read.at(i).kind == LineKind::Count;
        const int times = CountField(lines.at(i)).value_or(0);
        const QString stay =
            count ? QStringLiteral("%1回の後").arg(times) : QStringLiteral("いいえ");
        const QString jump = count ? QStringLiteral("%1回まで").arg(times) : QStringLiteral("はい");
        layout.edges.append({b, boxAt(i + 1), 0, false, stay, {}, {}});
        layout.edges.append({b, boxAt(read.at(i).target), 0, true, jump, {}, {}});
    }
    PlaceFlowchart(layout);
    return layout;
}
