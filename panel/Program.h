#pragma once
#include "model/ProgramStore.h"
#include "panel/ProgramHistory.h"
#include <QObject>
#include <functional>

// The program being edited: its entries, the undo history and the saved mark. Every change the
// pupil makes goes through edit(), which records the undo step; the program list (and every
// other view of the program) follows changed().
class Program : public QObject {
    Q_OBJECT
public:
    explicit Program(QObject* parent = nullptr);

    const ProgramStore& store() const { return store_; }
    // The store itself, for a run: a my-command is swapped in and out behind the views' back
    // and is no change of the program.
    ProgramStore& store() { return store_; }
    const QStringList& entries() const { return store_.entries(); }

    // One change of the program, one undo step: change works on the store; a change that
    // leaves the entries as they were records nothing and tells no view.
    void edit(const std::function<void(ProgramStore&)>& change);
    // The program as given, no undo step and the mark as it was (the program of a new window).
    void reset(const QStringList& entries);
    // The program to show one step back or forward; false when there is no step.
    bool undo();
    bool redo();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }

    // The program is as loaded or saved now.
    void markSaved();
    // Changes since the last load or save that are not in the file.
    bool isChanged() const { return changed_; }

signals:
    // The entries changed.
    void changed();
    // The saved mark may have changed.
    void markChanged();

private:
    void show(const QStringList& entries);

    ProgramStore store_;
    ProgramHistory history_;
    bool changed_ = false;
};
