/*
 * Keeps two stacks of whole snapshots. record pushes the state before a change, drops the oldest
 * beyond Steps and empties the redo stack. Undo and redo each push the current state onto the
 * other stack.
 */
#include "panel/ProgramHistory.h"

void ProgramHistory::record(const QStringList& before) {
    undo_.append(before);
    if (undo_.size() > Steps)
        undo_.removeFirst();
    redo_.clear();
}

std::optional<QStringList> ProgramHistory::undo(const QStringList& current) {
    if (undo_.isEmpty())
        return std::nullopt;
    redo_.append(current);
    return undo_.takeLast();
}

std::optional<QStringList> ProgramHistory::redo(const QStringList& current) {
    if (redo_.isEmpty())
        return std::nullopt;
    undo_.append(current);
    return redo_.takeLast();
}
