#pragma once
#include "network/net/ClassProtocol.h"
#include <QList>
#include <QString>

// The hand-ins the teacher has not confirmed yet, one file each in the pupil's own data
// folder, so that a program handed in survives a lost connection, a dead server and a restart
// of the pupil's program until its receipt comes.
class Outbox {
public:
    struct Entry {
        int classNumber = 0;
        ClassProtocol::Program program; // with its hand-in id
        qint64 queued = 0;              // milliseconds since the epoch, for the order
        // The login it was handed in under: on a shared computer it goes again only under
        // that login, never as the next pupil's. "" in files from before logins were noted.
        QString login = {};
    };

    // The folder is made on the first write; "" keeps the hand-ins in memory only.
    explicit Outbox(const QString& folder = {}) : folder_(folder) {}
    void setFolder(const QString& folder);
    QString folder() const { return folder_; }

    // False when the file could not be written; the entry is kept in memory all the same.
    bool add(const Entry& entry);
    // True when the hand-in was waiting here.
    bool remove(const QString& handIn);
    // The waiting hand-in with this id, or none.
    const Entry* find(const QString& handIn) const;
    // The waiting hand-ins of one class, oldest first.
    QList<Entry> entries(int classNumber) const;
    int count() const { return int(entries_.size()); }

    // The default: "outbox" in the user's own data folder of the application.
    static QString DefaultFolder();

private:
    QString path(const QString& handIn) const;
    void load();

    QString folder_;
    QList<Entry> entries_;
};
