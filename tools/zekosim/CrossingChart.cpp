/*
 * Builds the timing chart of a crossing run from a core timing record and saves it after a check.
 * There is one row per lamp, head by head, with a name and a colour matching the lamp, and the
 * push button is the last row. The record's rows are copied in that row order. Each span during
 * which the output word shows a conflict becomes a red mark on the time axis, up to lengthMs.
 * RunCheckWithChart runs and prints the check first, then writes the chart unless the input was
 * bad.
 */
#include "tools/zekosim/CrossingChart.h"
#include "interpreter/TimingRecord.h"
#include "pictures/draw/PictureFiles.h"
#include "tools/zekosim/Crossing.h"
#include <QFileInfo>
#include <QTextStream>

TimingChart CrossingChart(const core::TimingRecord& record, qint64 lengthMs) {
    TimingChart chart;
    for (Head head : {Head::A, Head::B, Head::Walk}) {
        const QString name =
            head == Head::Walk ? QStringLiteral("歩行者") : FromCore(core::HeadName(head));
        for (Light light : core::LightsOf(head)) {
            const QString colour = FromCore(core::ColourName(light));
            chart.names << name + QLatin1Char(' ') + colour;
            // The chart colour follows the colour name, so all red lamps share one row colour.
            chart.colours << (colour == QStringLiteral("赤")   ? QColor(210, 0, 0)
                              : colour == QStringLiteral("黄") ? QColor(200, 140, 0)
                                                               : QColor(0, 150, 70));
        }
    }
    chart.names << QStringLiteral("ボタン");
    chart.colours << QColor(Qt::black);
    for (int r = 0; r < core::TimingRecord::Rows; ++r) {
        QList<TimingRecord::Change> row;
        for (const core::TimingRecord::Change& c :
             record.started() ? record.row(r) : std::vector<core::TimingRecord::Change>{{0, 0}})
            row.append({c.ms, c.level});
        chart.rows.append(row);
    }
    chart.lengthMs = lengthMs;
    // A conflict lasts from the change that brings it to the change that ends it.
    qint64 since = -1;
    for (const core::TimingRecord::Change& c : record.outputs()) {
        // Changes past the chart's length are not drawn, so no mark starts beyond it.
        if (c.ms > lengthMs)
            break;
        const bool conflict = !core::ConflictsOf(c.level).empty();
        if (conflict && since < 0)
            since = c.ms;
        else if (!conflict && since >= 0) {
            chart.marks.append({since, c.ms});
            since = -1;
        }
    }
    // A conflict still open when the chart ends is closed at lengthMs.
    if (since >= 0)
        chart.marks.append({since, lengthMs});
    return chart;
}

int RunCheckWithChart(const CheckRequest& request, const QString& chartPath, QTextStream& out,
                      QTextStream& err,
                      const std::function<void(qint64 ms, quint8 word)>& onLights) {
    const CheckReport report = RunAndPrintCheck(request, out, err, onLights);
    const int status = report.exitStatus();
    // Unreadable or unrunnable input gets no chart. A run with conflicts still gets one and keeps
    // status 1.
    if (status == ExitBadInput)
        return status;
    QString error;
    if (!SaveTimingChart(CrossingChart(report.record, report.endedMs),
                         QFileInfo(request.file).fileName(), chartPath, &error)) {
        err << QStringLiteral("エラー: ") << error << '\n';
        err.flush();
        // A chart that cannot be written overrides a conflict status with 2.
        return ExitBadInput;
    }
    return status;
}
