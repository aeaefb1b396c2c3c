#pragma once
// The crossing's lights and conflicts are the core's (core/Crossing.h); the windows name them
// here and take the core's words as QString where they show them.
#include "core/Crossing.h"
#include "model/CoreText.h"
#include <QString>
#include <QtGlobal>

using core::Conflict;
using core::CrossingMonitor;
using core::Head;
using core::Light;

// The time column: seconds with one decimal place, right-aligned in six characters.
inline QString TimeColumn(qint64 ms) {
    return FromCore(core::TimeColumn(ms));
}
// The last line: "結果 問題なし (120.0 秒)" or "結果 危ない！ 2 回 (120.0 秒)".
inline QString SummaryLine(int conflicts, qint64 ms) {
    return FromCore(core::SummaryLine(conflicts, ms));
}
