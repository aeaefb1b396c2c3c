#include "tools/zekosim/CrossingChart.h"
#include "interpreter/TimingRecord.h"
#include "pictures/draw/PictureFiles.h"
#include "tools/zekosim/Crossing.h"
#include <QFileInfo>
#include <QTextStream>

TimingChart CrossingChart(const TimingRecord& record, qint64 lengthMs) {
    QStringList names;
    QList<QColor> colours;
    for (Head head : {Head::A, Head::B, Head::Walk}) {
        const QString name = head == Head::Walk ? QStringLiteral("歩行者") : HeadName(head);
        for (Light light : LightsOf(head)) {
            names << name + QLatin1Char(' ') + ColourName(light);
            const QString colour = ColourName(light);
            colours << (colour == QStringLiteral("赤")   ? QColor(210, 0, 0)
                        : colour == QStringLiteral("黄") ? QColor(200, 140, 0)
                                                         : QColor(0, 150, 70));
        }
    }
    names << QStringLiteral("ボタン");
    colours << QColor(Qt::black);

    TimingChart chart = TimingChartOf(record, names);
    chart.colours = colours;
    chart.lengthMs = lengthMs;
    // A conflict lasts from the change that brings it to the change that ends it.
    qint64 since = -1;
    for (const TimingRecord::Change& c : record.outputs()) {
        if (c.ms > lengthMs)
            break;
        const bool conflict = !ConflictsOf(c.level).isEmpty();
        if (conflict && since < 0)
            since = c.ms;
        else if (!conflict && since >= 0) {
            chart.marks.append({since, c.ms});
            since = -1;
        }
    }
    if (since >= 0)
        chart.marks.append({since, lengthMs});
    return chart;
}

int RunCheckWithChart(const CheckRequest& request, const QString& chartPath, QTextStream& out,
                      QTextStream& err,
                      const std::function<void(qint64 ms, quint8 word)>& onLights) {
    const CheckReport report = RunAndPrintCheck(request, out, err, onLights);
    const int status = report.exitStatus();
    if (status == ExitBadInput)
        return status;
    QString error;
    if (!SaveTimingChart(CrossingChart(report.record, report.endedMs),
                         QFileInfo(request.file).fileName(), chartPath, &error)) {
        err << QStringLiteral("エラー: ") << error << '\n';
        err.flush();
        return ExitBadInput;
    }
    return status;
}
