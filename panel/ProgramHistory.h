#pragma once
#include <QList>
#include <QStringList>
#include <optional>

// The undo and redo of the program: whole snapshots of the store's entries, taken before each
// change. Twenty short lines make a snapshot small, so a long history costs little.
class ProgramHistory {
public:
    static constexpr int Steps = 100;

    // The program as it was before a change; a new change forgets what could be redone.
    void record(const QStringList& before);
    // The program to show instead of current, none when there is no step left.
    std::optional<QStringList> undo(const QStringList& current);
    std::optional<QStringList> redo(const QStringList& current);
    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }

    // The program as last loaded or saved; the changed mark compares with it.
    void setClean(const QStringList& entries) { clean_ = entries; }
    bool differs(const QStringList& entries) const { return entries != clean_; }

private:
    QList<QStringList> undo_;
    QList<QStringList> redo_;
    QStringList clean_;
};
