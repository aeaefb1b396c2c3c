#pragma once
#include "core/ProgramRows.h"

#include <QString>
#include <QStringList>

// The program store: one line text per entry, entry i is program line i + 1.
// An entry may be empty: a placeholder that the next entered line fills.
class ProgramStore {
public:
    int count() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const QString& at(int i) const { return entries_.at(i); }
    void replace(int i, const QString& text) { entries_[i] = text; }
    void append(const QString& text) { entries_.append(text); }
    void insert(int i, const QString& text) { entries_.insert(i, text); }
    void removeAt(int i) { entries_.removeAt(i); }
    void clear() { entries_.clear(); }
    const QStringList& entries() const { return entries_; }
    void setEntries(const QStringList& entries) { entries_ = entries; }

    // Index of the first empty entry, or -1.
    int firstEmpty() const { return core::FirstEmpty(entries_); }
    // Full: 20 or more entries and none of them empty.
    bool isFull() const { return core::IsFull(entries_); }

private:
    QStringList entries_;
};
