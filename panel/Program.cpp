/*
 * Holds the edited program's entries with its undo history and saved mark. edit snapshots the
 * entries, applies the change, and records the snapshot only when the entries differ. Undo and
 * redo swap snapshots through show. Both recompute the mark against the clean snapshot, so
 * returning to the saved entries clears it.
 */
#include "panel/Program.h"

Program::Program(QObject* parent) : QObject(parent) {}

void Program::edit(const std::function<void(ProgramStore&)>& change) {
    const QStringList before = store_.entries();
    change(store_);
    if (store_.entries() == before)
        return;
    history_.record(before);
    changed_ = history_.differs(store_.entries());
    emit changed();
    emit markChanged();
}

void Program::reset(const QStringList& entries) {
    store_.setEntries(entries);
    // markChanged is not emitted here, so the mark and the history stay as they were.
    emit changed();
}

bool Program::undo() {
    const std::optional<QStringList> entries = history_.undo(store_.entries());
    if (entries)
        show(*entries);
    return entries.has_value();
}

bool Program::redo() {
    const std::optional<QStringList> entries = history_.redo(store_.entries());
    if (entries)
        show(*entries);
    return entries.has_value();
}

void Program::show(const QStringList& entries) {
    store_.setEntries(entries);
    changed_ = history_.differs(entries);
    emit changed();
    emit markChanged();
}

void Program::markSaved() {
    history_.setClean(store_.entries());
    changed_ = false;
    emit markChanged();
}
