#pragma once
#include "network/net/ClassProtocol.h"
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

template <typename T> class QFutureWatcher;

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
// - Taking up the folder never waits on the hand-ins' files: a small index beside them
//   (".index", one line per hand-in) names each one's class, time, lines and login with the
//   size, time and inode its file had when it was written. Only the files themselves count: a
//   line whose file has gone is dropped, and a file without a matching line (written by an
//   earlier version, changed since, or the index lost or damaged) is read in the background;
//   loading() is true until it has been, and the callback given to setFolder() runs then.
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
    explicit Outbox(const QString& folder = {});
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;
    // Takes up the hand-ins waiting in the folder. What the index vouches for is there when it
    // returns; the rest follows in the background, and loaded runs (on this thread) once it
    // is there, unless nothing was left to read.
    void setFolder(const QString& folder, std::function<void()> loaded = {});
    // Files of the folder are still being read in the background.
    bool loading() const { return !pending_.isEmpty(); }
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
    // How many times a hand-in's file has been read whole since the folder was set (taking
    // it up, or read()).
    int filesRead() const { return filesRead_; }

    // The default: "outbox" in the user's own data folder of the application.
    static QString DefaultFolder();
    // The most a file of the outbox may hold: a hand-in at the wire's limit, its class and
    // time.
    static constexpr qsizetype MaxFileBytes = ClassProtocol::MaxPayloadBytes + 256;

    // The file that names the waiting hand-ins, in the folder.
    static constexpr const char* IndexName = ".index";

    // What identifies one version of a file: when it differs, the file is read again.
    struct Stamp {
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds
        quint64 inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    // A file of the folder as read in the background: its entry, or why it is left.
    struct Found {
        QString name;
        std::optional<Entry> entry;
        Stamp stamp;
        QString why;
    };

private:
    QString path(const QString& handIn) const;
    void load();
    void loaded(const QList<Found>& found);
    void skip(const QString& name, const QString& why);
    // Writes the index anew from the entries, or removes it when nothing waits.
    void writeIndex() const;
    void appendToIndex(const Entry& entry, const Stamp& stamp) const;

    QString folder_;
    QList<Entry> entries_;
    // The file each entry was taken from or written to, by id.
    QHash<QString, Stamp> stamps_;
    // Files being read in the background, by name.
    QSet<QString> pending_;
    std::unique_ptr<QFutureWatcher<QList<Found>>> watcher_;
    std::function<void()> whenLoaded_;
    int filesRead_ = 0;
    // Hand-ins the disk did not take, by id.
    QHash<QString, ClassProtocol::Program> unwritten_;
    QStringList skipped_;
};
