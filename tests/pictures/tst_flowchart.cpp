#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "pictures/Flowchart.h"
#include "tests/HostilePrograms.h"
#include "tests/TestPaths.h"
#include "tests/TimingPrograms.h"
#include <QDir>
#include <QLineF>
#include <QSet>
#include <QTest>
#include <cmath>

class tst_flowchart : public QObject {
    Q_OBJECT
private slots:
    void boxesAndEdges_data();
    void boxesAndEdges();
    void labels();
    void geometry_data();
    void geometry();
    void bounded_data();
    void bounded();
    void bridges();
    void loopSymbols_data();
    void loopSymbols();
};

namespace {

using namespace TimingLine;

QString Kinds(const FlowchartLayout& layout) {
    QString out;
    for (const FlowBox& box : layout.boxes) {
        const char* letters = "TPDMCSE"; // in the order of BoxKind
        out += QLatin1Char(letters[int(box.kind)]);
    }
    return out;
}

// "source>target:lane", in the layout's order.
QString Edges(const FlowchartLayout& layout) {
    QStringList out;
    for (const FlowEdge& e : layout.edges)
        out << QStringLiteral("%1>%2:%3").arg(e.source).arg(e.target).arg(e.lane);
    return out.join(QLatin1Char(' '));
}

QStringList Sample(const QString& name) {
    ProgramStore store;
    const QString path = SourcePath(QStringLiteral("data/")) + name;
    if (!LoadProgramFile(path, store).isEmpty())
        qWarning("cannot read %s", qPrintable(path));
    return store.entries();
}

// Every line jumps: counts and input tests back to the top and to each other, the most lanes a
// twenty-line program can ask for.
QStringList MostJumps() {
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << (i % 2 ? count(i, 1) : inputOn(21 - i));
    return lines;
}

QList<QLineF> Segments(const FlowEdge& edge) {
    QList<QLineF> out;
    for (int i = 1; i < edge.points.size(); ++i)
        out << QLineF(edge.points.at(i - 1), edge.points.at(i));
    return out;
}

// An orthogonal segment against a rectangle, its rim left out: a segment may end on a box.
bool Crosses(const QLineF& s, const QRectF& r) {
    const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF hull = QRectF(s.p1(), s.p2()).normalized().adjusted(-0.01, -0.01, 0.01, 0.01);
    return inner.intersects(hull);
}

} // namespace

void tst_flowchart::boxesAndEdges_data() {
    QTest::addColumn<QStringList>("lines");
    // T terminal, P process, D decision, M my-command, C circle, S and E a loop's start and end
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("edges");

    QTest::newRow("straight run") << QStringList{on(1), time("0.5"), off(1)} << "TPPPT"
                                  << "0>1:0 1>2:0 2>3:0 3>4:0";
    QTest::newRow("count loop") << QStringList{on(1), off(1), count(3, 1)} << "TPPDT"
                                << "0>1:0 1>2:0 2>3:0 3>4:0 3>1:-1";
    QTest::newRow("input wait") << QStringList{on(1), inputOff(2), off(1)} << "TPDPT"
                                << "0>1:0 1>2:0 2>3:0 2>2:-1 3>4:0";
    QTest::newRow("nested loops")
        << QStringList{on(1), on(2), off(2), count(2, 2), off(1), count(3, 1), on(8)} << "TPPPDPDPT"
        << "0>1:0 1>2:0 2>3:0 3>4:0 4>5:0 4>2:-1 5>6:0 6>7:0 6>1:-2 7>8:0";
    QTest::newRow("forward jump over a loop")
        << QStringList{jump(4), on(1), count(2, 2), off(1)} << "TPDPT"
        << "0>3:1 1>2:0 2>3:0 2>1:-1 3>4:0";
    QTest::newRow("jump to itself") << QStringList{on(1), jump(2)} << "TPCT"
                                    << "0>1:0 1>2:0 2>2:-1";
    QTest::newRow("jumps round each other") << QStringList{on(1), jump(3), jump(2)} << "TPCT"
                                            << "0>1:0 1>2:0 2>2:-1";
    QTest::newRow("jump onto a jump") << QStringList{on(1), jump(4), on(2), jump(1)} << "TPPT"
                                      << "0>1:0 1>1:-1 2>1:-2";
    QTest::newRow("my-command") << QStringList{my("a.zkw"), on(1)} << "TMPT"
                                << "0>1:0 1>2:0 2>3:0";
    QTest::newRow("jump beyond the end") << QStringList{on(1), jump(9), on(2)} << "TPPT"
                                         << "0>1:0 1>3:1 2>3:0";
    QTest::newRow("input test jumping beyond the end") << QStringList{inputOn(30), on(2)} << "TDPT"
                                                       << "0>1:0 1>2:0 1>3:1 2>3:0";
    QTest::newRow("empty line ends the run")
        << QStringList{on(1), inputOn(4), QString(), on(2)} << "TPDPT"
        << "0>1:0 1>2:0 2>4:2 2>3:1 3>4:0";
    QTest::newRow("empty program") << QStringList{} << "TT"
                                   << "0>1:0";

    QTest::newRow("REI1") << Sample("REI1.zkw") << "TPPPPDT"
                          << "0>1:0 1>2:0 2>3:0 3>4:0 4>5:0 5>6:0 5>1:-1";
    QTest::newRow("REI3") << Sample("REI3.zkw") << "TPDPPPPT"
                          << "0>1:0 1>2:0 2>3:0 2>2:-1 3>4:0 4>5:0 5>6:0 6>7:0";
    QTest::newRow("REI5") << Sample("REI5.zkw") << "TMPPPDT"
                          << "0>1:0 1>2:0 2>3:0 3>4:0 4>5:0 5>6:0 5>1:-1";
    QTest::newRow("REI7") << Sample("REI7.zkw") << "TPPPPDMD" + QString(12, 'P') + "T"
                          << "0>1:0 1>2:0 2>3:0 3>4:0 4>5:0 5>6:0 5>7:1 6>7:0 7>8:0 7>5:-1 "
                             "8>9:0 9>10:0 10>11:0 11>12:0 12>13:0 13>14:0 14>15:0 15>16:0 "
                             "16>17:0 17>18:0 18>19:0 19>2:-2";
}

void tst_flowchart::boxesAndEdges() {
    QFETCH(QStringList, lines);
    QFETCH(QString, kinds);
    QFETCH(QString, edges);
    const FlowchartLayout layout = layoutFlowchart(lines);
    QCOMPARE(Kinds(layout), kinds);
    QCOMPARE(Edges(layout), edges);
}

void tst_flowchart::labels() {
    const FlowchartLayout layout =
        layoutFlowchart({on(1), inputOff(2), count(12, 1), my("REI8.zkw"), time("0.5")});
    QStringList texts;
    for (const FlowBox& box : layout.boxes)
        texts << box.text;
    QCOMPARE(texts, (QStringList{"はじめ", "出力 1 ON", "入力 OFF？", "ｶｳﾝﾀ 12回", "REI8.zkw",
                                 "時間 0.5 秒", "おわり"}));
    QStringList labels;
    for (const FlowEdge& edge : layout.edges)
        if (!edge.label.isEmpty())
            labels << edge.label;
    QCOMPARE(labels, (QStringList{"いいえ", "はい", "12回の後", "12回まで"}));
    QCOMPARE(layout.boxOfLine(2), 2);
    QCOMPARE(layout.boxOfLine(6), -1);
}

void tst_flowchart::geometry_data() {
    QTest::addColumn<QStringList>("lines");
    for (const char* name : {"REI1", "REI2", "REI3", "REI4", "REI5", "REI6", "REI7", "REI8"})
        QTest::newRow(name) << Sample(QLatin1String(name) + QStringLiteral(".zkw"));
    for (const TimingProgram& p : TimingPrograms())
        QTest::newRow(p.name) << p.lines;
    QTest::newRow("most jumps") << MostJumps();
    // Past the lanes: jumps by numbered connectors, which keep to the same rules.
    for (const HostileProgram& p : HostilePrograms(120))
        QTest::newRow(p.name) << p.lines;
}

// No box on another, no arrow through a box, every arrow square and ending on its target's top,
// every lane outside the column, and no label on a box or an arrow.
void tst_flowchart::geometry() {
    QFETCH(QStringList, lines);
    const FlowchartLayout layout = layoutFlowchart(lines);
    const QRectF page(QPointF(0, 0), layout.size);
    double columnLeft = page.right();
    double columnRight = 0;
    for (int a = 0; a < layout.boxes.size(); ++a) {
        const QRectF& r = layout.boxes.at(a).rect;
        QVERIFY(page.contains(r));
        columnLeft = qMin(columnLeft, r.left());
        columnRight = qMax(columnRight, r.right());
        for (int b = a + 1; b < layout.boxes.size(); ++b)
            QVERIFY2(!r.intersects(layout.boxes.at(b).rect), qPrintable(QString::number(b)));
    }
    for (const FlowEdge& edge : layout.edges) {
        const QString name = QStringLiteral("%1>%2").arg(edge.source).arg(edge.target);
        QVERIFY(edge.points.size() >= 2);
        QCOMPARE(edge.points.last(), QPointF(layout.boxes.at(edge.target).rect.center().x(),
                                             layout.boxes.at(edge.target).rect.top()));
        for (const QLineF& s : Segments(edge)) {
            QVERIFY2(s.dx() == 0 || s.dy() == 0, qPrintable(name));
            QVERIFY(page.contains(s.p1()) && page.contains(s.p2()));
            for (const FlowBox& box : layout.boxes)
                QVERIFY2(!Crosses(s, box.rect), qPrintable(name + QStringLiteral(" ") + box.text));
        }
        if (edge.lane != 0) { // the lane: the last segment but two
            const double laneX = edge.points.at(edge.points.size() - 4).x();
            QVERIFY2(edge.lane < 0 ? laneX < columnLeft : laneX > columnRight, qPrintable(name));
        }
        if (edge.label.isEmpty())
            continue;
        QVERIFY(page.contains(edge.labelRect));
        for (const FlowBox& box : layout.boxes)
            QVERIFY2(!edge.labelRect.intersects(box.rect), qPrintable(name));
        for (const FlowEdge& other : layout.edges)
            for (const QLineF& s : Segments(other))
                QVERIFY2(!Crosses(s, edge.labelRect), qPrintable(name + " " + edge.label));
    }
}

void tst_flowchart::bounded_data() {
    QTest::addColumn<QStringList>("lines");
    for (const HostileProgram& p : HostilePrograms())
        QTest::newRow(p.name) << p.lines;
}

// However many jumps a program has, the lanes stay within their number on each side and the
// picture within its width; a jump without a lane leaves by a connector numbered by its target,
// and every jump to one box carries that box's number.
void tst_flowchart::bounded() {
    QFETCH(QStringList, lines);
    const FlowchartLayout layout = layoutFlowchart(lines);
    QVERIFY(layout.boxes.size() <= lines.size() + 2);
    QVERIFY(layout.edges.size() <= 2 * (lines.size() + 1));
    const double widest = 2 * 10 + FlowMaxColumnWidth + 2 * (16 * FlowEm + FlowMaxLanes * 12 + 12);
    QVERIFY2(layout.size.width() <= widest, qPrintable(QString::number(layout.size.width())));
    QHash<int, int> numberOf; // target box: connector number
    QSet<int> numbers;
    for (const FlowEdge& edge : layout.edges) {
        QVERIFY(std::abs(edge.lane) <= FlowMaxLanes + 1);
        QCOMPARE(edge.connector > 0, std::abs(edge.lane) == FlowMaxLanes + 1);
        if (edge.connector == 0)
            continue;
        if (!numberOf.contains(edge.target)) {
            QVERIFY(!numbers.contains(edge.connector));
            numberOf.insert(edge.target, edge.connector);
            numbers.insert(edge.connector);
        }
        QCOMPARE(edge.connector, numberOf.value(edge.target));
    }
    if (QTest::currentDataTag() != QLatin1String("blink one") &&
        QTest::currentDataTag() != QLatin1String("blink eight"))
        QVERIFY2(!numbers.isEmpty(), "a thousand tangled lines need more than the lanes");
}

// Where one loop's arrow runs level across another loop's lane, it hops over it; loops inside
// each other never cross, and arrows that join get none.
void tst_flowchart::bridges() {
    const auto all = [](const FlowchartLayout& layout) {
        std::vector<FlowBridge> out;
        for (const FlowEdge& e : layout.edges)
            out.insert(out.end(), e.bridges.begin(), e.bridges.end());
        return out;
    };
    QVERIFY(all(layoutFlowchart({on(1), on(2), off(2), count(2, 2), off(1), count(3, 1)})).empty());
    QVERIFY(all(layoutFlowchart({on(1), count(2, 1), count(3, 1)})).empty());

    const FlowchartLayout crossing = layoutFlowchart({on(1), on(2), count(2, 1), count(2, 2)});
    const std::vector<FlowBridge> bridges = all(crossing);
    QCOMPARE(bridges.size(), size_t(1));
    const FlowEdge* inner = nullptr;
    const FlowEdge* outer = nullptr;
    for (const FlowEdge& e : crossing.edges) {
        if (e.lane == -1)
            inner = &e;
        if (e.lane == -2)
            outer = &e;
    }
    QVERIFY(inner && outer);
    // The outer loop's way back in crosses the inner loop's lane.
    QCOMPARE(outer->bridges.size(), size_t(1));
    QCOMPARE(bridges.front().x, inner->points.at(inner->points.size() - 4).x());
    QCOMPARE(bridges.front().y, outer->points.at(outer->points.size() - 2).y());
}

void tst_flowchart::loopSymbols_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("edges");
    QTest::addColumn<QString>("texts"); // the loop boxes' texts, in order

    QTest::newRow("count loop") << QStringList{on(1), off(1), count(3, 1)} << "TSPPET"
                                << "0>1:0 1>2:0 2>3:0 3>4:0 4>5:0"
                                << "ループ 3回 ループ端";
    QTest::newRow("nested loops, one start each")
        << QStringList{on(1), on(2), off(2), count(2, 2), off(1), count(3, 1), on(8)}
        << "TSPSPPEPEPT"
        << "0>1:0 1>2:0 2>3:0 3>4:0 4>5:0 5>6:0 6>7:0 7>8:0 8>9:0 9>10:0"
        << "ループ 3回 ループ 2回 ループ端 ループ端";
    QTest::newRow("two loops start on one line")
        << QStringList{on(1), count(2, 1), count(4, 1)} << "TSSPEET"
        << "0>1:0 1>2:0 2>3:0 3>4:0 4>5:0 5>6:0"
        << "ループ 4回 ループ 2回 ループ端 ループ端";
    // Crossing loops: the first keeps the pair, the second its diamond and lane.
    QTest::newRow("crossing loops")
        << QStringList{on(1), on(2), count(2, 1), count(2, 2)} << "TSPPEDT"
        << "0>1:0 1>2:0 2>3:0 3>4:0 4>5:0 5>6:0 5>3:-1"
        << "ループ 2回 ループ端";
    // A jump into the loop from outside it enters at the loop's start; one inside stays inside.
    QTest::newRow("jumps into the loop")
        << QStringList{jump(3), on(1), on(2), inputOn(3), count(2, 3)} << "TPSPDET"
        << "0>2:1 1>2:0 2>3:0 3>4:0 4>5:0 4>3:-1 5>6:0"
        << "ループ 2回 ループ端";
    QTest::newRow("a forward count keeps its diamond")
        << QStringList{count(2, 3), on(1), on(2)} << "TDPPT"
        << "0>1:0 1>2:0 1>3:1 2>3:0 3>4:0"
        << "";
}

// With the option, a count back to an earlier line is drawn as the loop-limit pair: no lane,
// the start above the loop's first line, the end in the count's place, where a run shows it.
void tst_flowchart::loopSymbols() {
    QFETCH(QStringList, lines);
    QFETCH(QString, kinds);
    QFETCH(QString, edges);
    QFETCH(QString, texts);
    const FlowchartLayout layout = layoutFlowchart(lines, FlowOptions{true});
    QCOMPARE(Kinds(layout), kinds);
    QCOMPARE(Edges(layout), edges);
    QStringList loopTexts;
    for (const FlowBox& box : layout.boxes)
        if (box.kind == BoxKind::LoopStart || box.kind == BoxKind::LoopEnd)
            loopTexts << box.text;
    QCOMPARE(loopTexts.join(QLatin1Char(' ')), texts);
    for (const FlowBox& box : layout.boxes)
        if (box.kind == BoxKind::LoopEnd)
            QCOMPARE(layout.boxOfLine(box.line), int(&box - layout.boxes.data()));
    // The default stays the diamond.
    QVERIFY(!Kinds(layoutFlowchart(lines)).contains(QLatin1Char('S')));
}

QTEST_GUILESS_MAIN(tst_flowchart)
#include "tst_flowchart.moc"
