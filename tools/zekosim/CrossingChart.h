#pragma once
#include "pictures/draw/TimingChartPainter.h"
#include "tools/zekosim/Check.h"

class QTextStream;

// The timing chart of a run on the crossing: the rows named by the lights in their colours, the
// push button last, and every conflict marked red on the time axis, up to lengthMs.
TimingChart CrossingChart(const core::TimingRecord& record, qint64 lengthMs);

// zekosim --check ... --chart OUT: the check as RunCheck runs it, then the run's timing chart
// written to OUT (.svg or .png); status 2 when it cannot be written.
int RunCheckWithChart(const CheckRequest& request, const QString& chartPath, QTextStream& out,
                      QTextStream& err,
                      const std::function<void(qint64 ms, quint8 word)>& onLights = {});
