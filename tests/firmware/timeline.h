#pragma once
// A program's timeline on the desktop, as a board's timeline is compared with it: the output
// word, change by change, in milliseconds from the start of the run.
#include "../TimingPrograms.h"
#include "../interpreter/interp_helper.h"
#include "model/ProgramFile.h"
#include "simboard_helper.h"
#include "tools/zekosim/Check.h"
#include <QTextStream>

struct InputToggle {
    int ms;
    bool on;
};

inline QList<InputToggle> Toggles(const TimingProgram& program) {
    QList<InputToggle> out;
    for (int at : program.pressesMs)
        out.append({{at, true}, {at + TimingPressMs, false}});
    return out;
}

inline QString Show(const QList<Change>& changes) {
    QStringList parts;
    for (const Change& c : changes)
        parts.append(QStringLiteral("%1:%2").arg(c.ms, 0, 'f', 1).arg(c.word));
    return parts.join(QLatin1Char(' '));
}

// The desktop interpreter's output word, change by change, in virtual milliseconds from the
// start of the run, up to the horizon (a run still going is stopped after it). My-commands
// come from dataFolder.
inline QList<Change> DesktopTimeline(const QStringList& lines, const QList<InputToggle>& inputs,
                                     int horizonMs, const QString& dataFolder = QString()) {
    Rig rig;
    rig.session.DataFolder = dataFolder;
    rig.load(lines);
    for (const InputToggle& t : inputs)
        rig.pump.at(t.ms, [&rig, t] { rig.board.board.setInput(t.on); });
    rig.pump.at(horizonMs + 1000, [&rig] { rig.requestStop(); });
    const quint32 start = rig.clock.now();
    rig.run();
    QList<Change> out;
    int word = 0;
    for (const RecordingBoard::Call& w : rig.board.writes) {
        const double ms = Clock::diff(w.ms, start);
        if (w.value != word && ms < horizonMs)
            out.append({ms, w.value});
        word = w.value;
    }
    return out;
}

// The same program through the check of the crossing simulator: the file and its my-commands
// in one folder.
inline QList<Change> CheckTimeline(const TimingProgram& program, const QString& folder) {
    const QString file = folder + QStringLiteral("/program.zkw");
    if (!WriteNewProgramText(file, ProgramText(program.lines)))
        return {};
    CheckRequest request;
    request.ms = program.runMs;
    request.file = file;
    for (int at : program.pressesMs)
        request.pressesMs.append(at);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QList<Change> changes;
    RunCheck(request, outStream, errStream, [&changes](qint64 ms, quint8 word) {
        changes.append({double(ms), word});
    });
    return changes;
}

// Same words in the same order, each change within toleranceMs, or share of the desktop's
// time when that is more.
inline QString Compare(const QList<Change>& board, const QList<Change>& desktop,
                       double toleranceMs = 1.0, double share = 0.0) {
    const QString both =
        QStringLiteral("\nboard:   %1\ndesktop: %2").arg(Show(board), Show(desktop));
    if (board.size() != desktop.size())
        return QStringLiteral("different number of changes") + both;
    for (int i = 0; i < board.size(); ++i) {
        if (board[i].word != desktop[i].word)
            return QStringLiteral("word %1 differs").arg(i) + both;
        const double tolerance = qMax(toleranceMs, desktop[i].ms * share);
        if (qAbs(board[i].ms - desktop[i].ms) > tolerance)
            return QStringLiteral("change %1 off by %2 ms")
                       .arg(i)
                       .arg(board[i].ms - desktop[i].ms) +
                   both;
    }
    return QString();
}
