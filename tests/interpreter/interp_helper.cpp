/*
 * Builds the test rig's parts: queries over the logged view writes and board writes, the Rig's
 * wiring and run steps, and builders of program lines in the interpreter's vocabulary.
 */
#include "interp_helper.h"
#include "model/LineGrammar.h"

QStringList LoggingView::textsOf(int row) const {
    QStringList out;
    // Only rewrites of an existing row count; rows added by addRow are skipped even when their
    // index matches.
    for (const Write& w : writes)
        if (w.row == row && !w.added)
            out.append(w.text);
    return out;
}

QList<quint16> RecordingBoard::writtenValues() const {
    QList<quint16> out;
    for (const Call& c : writes)
        out.append(c.value);
    return out;
}

Rig::Rig(quint32 clockStart)
    : clock(clockStart), pump(clock), view(clock), panel(session), board(clock),
      interp(session, store, view, panel, board, clock, pump, messages) {}

void Rig::load(const QStringList& lines) {
    store.setEntries(lines);
    interp.ChangListBox();
    // The writes and selections made by rebuilding the list are dropped, so the tests see only
    // those of the run.
    view.writes.clear();
    view.selections.clear();
}

void Rig::run() {
    session.RunActive = true;
    board.writes.clear();
    // The start's own clearing write is not what the tests look at: they check the run's.
    board.skipNextWrite = true;
    interp.StartRun();
}

void Rig::requestStop() {
    session.RunActive = false;
    // The test panel's resetPanel sets StopRequested, so this both clears RunActive and asks for a
    // stop.
    panel.resetPanel(true);
}

namespace Line {
static QString two(int n) {
    // Numbers below ten get a trailing space so they take two characters: 5 gives "5 ", 40 gives
    // "40".
    return n < 10 ? QString::number(n) + QLatin1Char(' ') : QString::number(n);
}
QString on(int n) {
    return QStringLiteral("出力  %1  ON").arg(n);
}
QString off(int n) {
    return QStringLiteral("出力  %1  OFF").arg(n);
}
QString time(const QString& seconds) {
    return QStringLiteral("時間  ") + seconds + QStringLiteral("  秒");
}
QString listedTime(int seconds) {
    return QStringLiteral("時間  ") + two(seconds) + QStringLiteral(" 秒");
}
QString jump(int n) {
    return QStringLiteral("飛べ  ") + two(n) + QStringLiteral("行へ");
}
QString count(int times, int target) {
    return QStringLiteral("ｶｳﾝﾀ ") + two(times) + QStringLiteral("回 ") + jump(target);
}
QString inputOn(int target) {
    return QStringLiteral("入力 ON ") + jump(target);
}
QString inputOff(int target) {
    return QStringLiteral("入力 OFF ") + jump(target);
}
QString my(const QString& name) {
    return MyCommandLine(name);
}
} // namespace Line
