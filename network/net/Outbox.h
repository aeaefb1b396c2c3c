#pragma once
#include "network/net/ClassProtocol.h"
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The hand-ins the teacher has not confirmed yet, one file each ("<hand-in id>.json") in the
// pupil's own data folder, so that a program handed in survives a lost connection, a dead
// server and a restart of the pupil's program until its receipt comes.
//
// What it promises:
// - Memory holds only the index: id, class, when it was handed in, its number of lines and
//   the login it was handed in under. A
//   hand-in's program is read from its file when it is wanted (read()), so a thousand waiting
//   cost no more than a few.
// - A hand-in whose file could not be written (a full disk) is held whole in memory instead:
//   it still goes while the program runs, and add() says it is not on the disk.
// - A file is opened without following a link and read only when it is a regular file, and
//   never beyond the wire's limit. Anything else in the folder (a link, a device, a pipe, a
//   file too large or not a hand-in of ours) is left where it is, never sent, and named in
//   skipped(); reading the folder never waits on it.
// - Entries come oldest first.
class Outbox {
public:
    struct Entry {
        QString handIn;
        int classNumber = 0;
        qint64 queued = 0; // milliseconds since the epoch
        int lines = 0;
        // The login it was handed in under: on a shared computer it goes again only under
        // that login, never as the next pupil's. "" in files from before logins were noted.
        QString login = {};
    };

    // The folder is made on the first write; "" keeps the hand-ins in memory only, as asked.
    explicit Outbox(const QString& folder = {}) : folder_(folder) {}
    void setFolder(const QString& folder);
    QString folder() const { return folder_; }

    // False when the folder is set but the file could not be written; the hand-in is held in
    // memory all the same.
    bool add(int classNumber, const ClassProtocol::Program& program, qint64 queued,
             const QString& login = {});
    // True when the hand-in was waiting here.
    bool remove(const QString& handIn);
    // The waiting hand-in with this id, or none.
    const Entry* find(const QString& handIn) const;
    // The program of a waiting hand-in, with its id; none when its file has gone or changed
    // into something that is no hand-in (it is then dropped from the index and named in
    // skipped()).
    std::optional<ClassProtocol::Program> read(const QString& handIn);
    // The waiting hand-ins of one class, oldest first.
    QList<Entry> entries(int classNumber) const;
    int count() const { return int(entries_.size()); }
    // Files of the folder that are not taken, as "name: why".
    QStringList skipped() const { return skipped_; }

    // The default: "outbox" in the user's own data folder of the application.
    static QString DefaultFolder();
    // The most a file of the outbox may hold: a hand-in at the wire's limit, its class and
    // time.
    static constexpr qsizetype MaxFileBytes = ClassProtocol::MaxPayloadBytes + 256;

private:
    struct Stored {
        int classNumber = 0;
        qint64 queued = 0;
        ClassProtocol::Program program;
        QString login;
    };
    QString path(const QString& handIn) const;
    void load();
    // The hand-in in a file of the folder, or none with *why set.
    std::optional<Stored> readFile(const QString& name, QString* why) const;

    QString folder_;
    QList<Entry> entries_;
    // Hand-ins the disk did not take, by id.
    QHash<QString, ClassProtocol::Program> unwritten_;
    QStringList skipped_;
};
