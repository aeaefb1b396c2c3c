// The pictures of zekosim: the timing chart of a check read back from its SVG (rows, steps and
// the red marks of conflicts), and the flowchart of a file in the three formats, without a
// display.
#include "pictures/draw/TimingChartPainter.h"
#include "sim_helper.h"
#include "tests/TestPaths.h"
#include "tools/zekosim/CrossingChart.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>

namespace {

using Change = TimingRecord::Change;

// What an SVG timing chart shows: each row's name and its steps, and the marked spans.
struct ReadChart {
    // Each row's label, made by joining the texts that share that row, ordered by x; names follow
    // the order of the step lines in the file.
    QStringList names;
    // Each step line turned into level changes in ms, always opening with {0, 0} so that a row
    // that never lights is just "0:0".
    QList<QList<Change>> rows;
    // Each red rectangle's left and right edges, converted to ms with the same scale as the steps.
    QList<QPair<qint64, qint64>> marks;
};

// Splits the "x,y x,y" form of a polyline's points attribute; a pair without a comma reads its y
// as 0, because value() gives an empty string.
QList<QPointF> Points(const QString& text) {
    QList<QPointF> out;
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(QLatin1Char(','));
        out << QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
    }
    return out;
}

// Rows lie where the chart's geometry puts them; the seconds scale is read from the picture:
// every step line starts at time 0 and ends at the run's length.
ReadChart ReadSvg(const QString& path, qint64 lengthMs) {
    // An unreadable file gives an empty chart, so the comparison of names in the test fails
    // instead of crashing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const TimingChartGeometry g;
    QXmlStreamReader xml(&file);
    // Stack of the attributes of the open <g> elements; a polyline or rect is judged by the
    // innermost group's stroke width or fill.
    QList<QXmlStreamAttributes> groups;
    QList<QList<QPointF>> steps;
    QMap<int, QMap<double, QString>> texts; // row, x: text
    QList<QRectF> redRects;
    while (!xml.atEnd()) {
        xml.readNext();
        // Popped before the start-element test, because each readNext() yields exactly one token
        // and an end tag never falls through to the start-element branches.
        if (xml.isEndElement() && xml.name() == QLatin1String("g"))
            groups.removeLast();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("g"))
            groups << a;
        else if (xml.name() == QLatin1String("polyline") && !groups.isEmpty() &&
                 groups.last().value(QLatin1String("stroke-width")) == QLatin1String("2"))
            steps << Points(a.value(QLatin1String("points")).toString());
        else if (xml.name() == QLatin1String("text")) {
            const double y = a.value(QLatin1String("y")).toDouble();
            // The row comes from truncating (y - top) / pitch, so any y from top + 2·pitch up to
            // just below top + 3·pitch lands in row 2.
            const int row = int((y - g.top) / g.pitch);
            // Texts in one row are keyed by x so they join left to right; two texts at the same x
            // are appended to each other.
            texts[row][a.value(QLatin1String("x")).toDouble()] += xml.readElementText();
        } else if (xml.name() == QLatin1String("rect") && !groups.isEmpty() &&
                   groups.last().value(QLatin1String("fill")) == QLatin1String("#dc0000"))
            redRects << QRectF(a.value(QLatin1String("x")).toDouble(),
                               a.value(QLatin1String("y")).toDouble(),
                               a.value(QLatin1String("width")).toDouble(),
                               a.value(QLatin1String("height")).toDouble());
    }
    ReadChart chart;
    // With no step lines there is no scale to read, and steps.first() would be invalid.
    if (steps.isEmpty())
        return chart;
    const double x0 = steps.first().first().x();
    // Example: if the first line runs 800 px and lengthMs is 4000, the scale is 0.2 px per ms, and
    // a point 24 px right of x0 reads as 120 ms.
    const double pxPerMs = (steps.first().last().x() - x0) / double(lengthMs);
    for (const QRectF& r : redRects)
        chart.marks << qMakePair(qRound64((r.left() - x0) / pxPerMs),
                                 qRound64((r.right() - x0) / pxPerMs));
    for (const QList<QPointF>& line : steps) {
        // The largest y, the lowest point in SVG coordinates, is the line's level 0; starting at 0
        // ignores negative y.
        double low = 0;
        for (const QPointF& p : line)
            low = qMax(low, p.y());
        // Rounded rather than truncated, because a step line's baseline sits exactly on the row's
        // low mark.
        const int row = qRound((low - g.lowY(0)) / g.pitch);
        chart.names << QStringList(texts.value(row).values()).join(QString());
        QList<Change> changes{{0, 0}};
        for (const QPointF& p : line) {
            // Any point more than 1 px above the baseline counts as on, which absorbs rounding in
            // the drawn coordinates.
            const quint8 level = p.y() < low - 1 ? 1 : 0;
            // A vertical edge is two points at the same x, so the second point yields the change
            // time and repeated levels add nothing.
            if (level != changes.last().level)
                changes << Change{qRound64((p.x() - x0) / pxPerMs), level};
        }
        chart.rows << changes;
    }
    return chart;
}

// Renders changes as "ms:level" text so that a failing QCOMPARE prints both sides readably.
QString Show(const QList<Change>& changes) {
    QStringList parts;
    for (const Change& c : changes)
        parts << QStringLiteral("%1:%2").arg(c.ms).arg(c.level);
    return parts.join(QLatin1Char(' '));
}

// Returns -1 when the tool times out or crashes, otherwise its exit code; errors is filled only
// after it has finished.
int RunTool(const QStringList& arguments, QString* errors = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both removed the tool must manage without a display, as it would on a server.
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the tool needs no display of its own
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(BuildPath(QStringLiteral("zekosim")), arguments);
    if (!p.waitForFinished(30000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class tst_simpictures : public QObject {
    Q_OBJECT
private slots:
    void chartReadBack_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("presses");
        // Empty when no conflict is expected, because the spans are joined by spaces.
        QTest::addColumn<QString>("marks"); // the red spans, "from-to" in ms
        using namespace Line;
        QTest::newRow("crossing with a conflict")
            << QStringList{on(3), on(6), off(6), on(4), time(1), off(3), on(8), jump(7)}
            << QString() << "120-240";
        QTest::newRow("waiting for the button")
            << QStringList{on(1), on(4), inputOff(3), off(1), on(3), on(6), off(6), jump(8)}
            << "0.7,2"
            << "1240-1360";
        QTest::newRow("sample blinking")
            << QStringList{on(1), time(1), off(1), time(1), count(2, 1)} << "1"
            << "";
    }

    void chartReadBack() {
        QFETCH(QStringList, lines);
        QFETCH(QString, presses);
        QFETCH(QString, marks);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.zkw"));
        WriteProgram(file, lines);
        QString error;
        std::optional<CheckRequest> request =
            ParseCheck(QStringLiteral("4"), file, presses, &error);
        QVERIFY2(request, qPrintable(error));
        const QString chartPath = dir.filePath(QStringLiteral("chart.svg"));
        QString out, err;
        QTextStream o(&out), e(&err);
        // Both lists start with an all-dark word at time 0, matching the {0, 0} each chart row
        // opens with.
        QList<quint8> words{0};
        QList<qint64> times{0};
        // Records every light word with its time in ms as the run produces it; these are what the
        // chart must show.
        RunCheckWithChart(*request, chartPath, o, e, [&](qint64 ms, quint8 word) {
            times << ms;
            words << word;
        });
        QVERIFY2(err.isEmpty(), qPrintable(err));

        const ReadChart chart = ReadSvg(chartPath, request->ms);
        QCOMPARE(chart.names, (QStringList{"A 赤", "A 黄", "A 青", "B 赤", "B 黄", "B 青",
                                           "歩行者 赤", "歩行者 青", "ボタン"}));
        // Bit r of each word is row r. A change is expected only when the bit differs from the
        // last level and falls within the run, since changes after the end are not drawn.
        for (int r = 0; r < 8; ++r) {
            QList<Change> expected{{0, 0}};
            for (int i = 0; i < words.size(); ++i)
                if (((words[i] >> r) & 1) != expected.last().level && times[i] <= request->ms)
                    expected << Change{times[i], quint8((words[i] >> r) & 1)};
            QCOMPARE(Show(chart.rows.at(r)), Show(expected));
        }
        QList<Change> button{{0, 0}};
        // Each press is on at its time and off PressMs later; a press given as "0.7" gives the
        // pair 700:1 and (700 + PressMs):0.
        for (qint64 at : request->pressesMs)
            button << Change{at, 1} << Change{at + CheckRequest::PressMs, 0};
        QCOMPARE(Show(chart.rows.at(8)), Show(button));
        QStringList spans;
        for (const auto& [from, to] : chart.marks)
            spans << QStringLiteral("%1-%2").arg(from).arg(to);
        QCOMPARE(spans.join(QLatin1Char(' ')), marks);
    }

    // Each format written without a display; a wrong ending or an unreadable file is refused
    // with status 2 and leaves no file.
    void flowchartFiles() {
        QTemporaryDir dir;
        const QString sample = SourcePath(QStringLiteral("data/REI7.zkw"));
        QString errors;
        // The SVG keeps its texts as text, so the flowchart's labels can be found in it directly.
        QCOMPARE(RunTool({"--flowchart", sample, dir.filePath("a.svg")}, &errors), 0);
        QFile svg(dir.filePath("a.svg"));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(svg.readAll());
        for (const char* shown : {"はじめ", "おわり", "REI8.zkw", "はい", "いいえ", "まで"})
            QVERIFY2(text.contains(QString::fromUtf8(shown)), shown);
        QCOMPARE(RunTool({"--flowchart", sample, dir.filePath("a.png")}), 0);
        QVERIFY(!QImage(dir.filePath("a.png")).isNull());
        QCOMPARE(RunTool({"--flowchart", sample, dir.filePath("a.pdf")}), 0);
        QFile pdf(dir.filePath("a.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // The media box in points of an A4 page.
        QVERIFY(pdf.readAll().contains("/MediaBox [0 0 595.000000 842.000000]")); // A4

        // The refusal message lists the endings that are accepted.
        QCOMPARE(RunTool({"--flowchart", sample, dir.filePath("a.txt")}, &errors), 2);
        QVERIFY(errors.contains(QStringLiteral(".svg, .png, .pdf")));
        QCOMPARE(RunTool({"--flowchart", dir.filePath("none.zkw"), dir.filePath("b.svg")}), 2);
        QCOMPARE(RunTool({"--flowchart", sample}), 2);
        QCOMPARE(RunTool({"--chart", dir.filePath("c.svg"), sample}), 2);
        QCOMPARE(RunTool({"--check", "5", sample, "--chart", dir.filePath("c.txt")}), 2);
        // The directory list is sorted by name; only the three good flowcharts exist, so every
        // refused run left no file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.pdf", "a.png", "a.svg"}));
        // The chart as A4 pages, its time axis in rows of 30 seconds.
        QCOMPARE(RunTool({"--check", "75", sample, "--chart", dir.filePath("c.pdf")}), 0);
        QFile chartPdf(dir.filePath("c.pdf"));
        QVERIFY(chartPdf.open(QIODevice::ReadOnly));
        // Even a 75-second chart, spread over several rows, keeps the A4 page size.
        QVERIFY(chartPdf.readAll().contains("/MediaBox [0 0 595.000000 842.000000]"));
        // The chart comes beside the usual report and status.
        QCOMPARE(RunTool({"--check", "5", sample, "--chart", dir.filePath("c.png")}), 0);
        QVERIFY(!QImage(dir.filePath("c.png")).isNull());
    }
};

QTEST_MAIN(tst_simpictures)
#include "tst_simpictures.moc"
