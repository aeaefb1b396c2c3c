#pragma once
#include "pictures/draw/TimingChartPainter.h"

class TimingRecord;

// The timing chart of a run on the crossing: the rows named by the lights in their colours, the
// push button last, and every conflict marked red on the time axis, up to lengthMs.
TimingChart CrossingChart(const TimingRecord& record, qint64 lengthMs);
