#include "network/net/Outbox.h"
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString Outbox::DefaultFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("outbox"));
}

Outbox::Outbox(const QString& folder) : folder_(folder) {}

// A reading still under way is left to finish on its own; what it finds is not taken.
Outbox::~Outbox() = default;

void Outbox::setFolder(const QString& folder, std::function<void()> loaded) {
    watcher_.reset();
    folder_ = folder;
    entries_.clear();
    stamps_.clear();
    pending_.clear();
    unwritten_.clear();
    skipped_.clear();
    filesRead_ = 0;
    whenLoaded_ = std::move(loaded);
    load();
}

QString Outbox::path(const QString& handIn) const {
    return QDir(folder_).filePath(handIn + QStringLiteral(".json"));
}

namespace {
Outbox::Stamp StampOf(const struct stat& info) {
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            quint64(info.st_ino)};
}

// The stamp of the file itself (not of a link's target); none unless it is a regular file.
std::optional<Outbox::Stamp> StampOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return StampOf(info);
}

// At most limit + 1 bytes of a regular file, opened without following a link and without
// waiting on a device or a pipe; none with *why set otherwise.
std::optional<QByteArray> ReadRegularFile(const QString& path, qsizetype limit, QString* why,
                                          Outbox::Stamp* stamp = nullptr) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = errno == ELOOP ? QStringLiteral("リンク") : QString::fromLocal8Bit(strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("ふつうのファイルではありません");
        return std::nullopt;
    }
    if (stamp)
        *stamp = StampOf(info);
    // The size a file claims is not trusted: the reading stops at the limit.
    QByteArray bytes(limit + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got > limit) {
        *why = QStringLiteral("大きすぎます");
        return std::nullopt;
    }
    bytes.truncate(got);
    return bytes;
}

struct Stored {
    int classNumber = 0;
    qint64 queued = 0;
    ClassProtocol::Program program;
    QString login;
};

// The hand-in in a file of the folder, or none with *why set.
std::optional<Stored> ReadHandIn(const QString& folder, const QString& name, QString* why,
                                 Outbox::Stamp* stamp = nullptr) {
    const auto bytes =
        ReadRegularFile(QDir(folder).filePath(name), Outbox::MaxFileBytes, why, stamp);
    if (!bytes)
        return std::nullopt;
    QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    const int classNumber = object.take(QStringLiteral("class")).toInt(-1);
    const qint64 queued = qint64(object.take(QStringLiteral("queued")).toDouble());
    const QString login = object.take(QStringLiteral("login")).toString();
    const auto program =
        ClassProtocol::DecodeProgram(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!program || program->handIn.isEmpty() ||
        name != program->handIn + QStringLiteral(".json") ||
        !ClassProtocol::IsClassNumber(classNumber)) {
        *why = QStringLiteral("送信待ちのプログラムではありません");
        return std::nullopt;
    }
    return Stored{classNumber, queued, *program, login};
}

// Runs on a thread of the pool: touches nothing but the files.
QList<Outbox::Found> ReadHandIns(const QString& folder, const QStringList& names) {
    QList<Outbox::Found> found;
    for (const QString& name : names) {
        Outbox::Found f{name, std::nullopt, {}, {}};
        if (const auto stored = ReadHandIn(folder, name, &f.why, &f.stamp))
            f.entry = Outbox::Entry{stored->program.handIn, stored->classNumber, stored->queued,
                                    int(stored->program.lines.size()), stored->login};
        found.append(f);
    }
    return found;
}

// The index: one line of JSON per hand-in, each ended; the size it may reach before it is not
// read at all (every file is then read instead, and the index written anew).
constexpr qsizetype MaxIndexBytes = 16 * 1024 * 1024;

QByteArray IndexLine(const Outbox::Entry& e, const Outbox::Stamp& stamp) {
    const QJsonObject line{{QStringLiteral("id"), e.handIn},
                           {QStringLiteral("class"), e.classNumber},
                           {QStringLiteral("queued"), double(e.queued)},
                           {QStringLiteral("lines"), e.lines},
                           {QStringLiteral("login"), e.login},
                           {QStringLiteral("size"), double(stamp.size)},
                           {QStringLiteral("modified"), QString::number(stamp.modified)},
                           {QStringLiteral("inode"), QString::number(stamp.inode)}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

struct IndexRecord {
    Outbox::Entry entry;
    Outbox::Stamp stamp;
};

// The records of the index by id. A line that is not whole, not ended or not a record is
// passed over; *clean says whether every line was a record.
QHash<QString, IndexRecord> ReadIndex(const QString& folder, bool* clean) {
    QHash<QString, IndexRecord> records;
    QString why;
    const auto bytes = ReadRegularFile(QDir(folder).filePath(QLatin1String(Outbox::IndexName)),
                                       MaxIndexBytes, &why);
    *clean = bytes.has_value();
    if (!bytes)
        return records;
    const QList<QByteArray> lines = bytes->split('\n');
    // What follows the last line end is a line cut short.
    *clean = lines.last().isEmpty();
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines.at(i)).object();
        IndexRecord r;
        r.entry.handIn = o.value(QStringLiteral("id")).toString();
        r.entry.classNumber = o.value(QStringLiteral("class")).toInt(-1);
        r.entry.queued = qint64(o.value(QStringLiteral("queued")).toDouble());
        r.entry.lines = o.value(QStringLiteral("lines")).toInt(-1);
        r.entry.login = o.value(QStringLiteral("login")).toString();
        r.stamp.size = qint64(o.value(QStringLiteral("size")).toDouble(-1));
        bool modifiedOk = false;
        bool inodeOk = false;
        r.stamp.modified = o.value(QStringLiteral("modified")).toString().toLongLong(&modifiedOk);
        r.stamp.inode = o.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk);
        if (r.entry.handIn.isEmpty() || !ClassProtocol::IsClassNumber(r.entry.classNumber) ||
            r.entry.lines < 0 || r.stamp.size < 0 || !modifiedOk || !inodeOk) {
            *clean = false;
            continue;
        }
        // A later line for the same hand-in is a newer version of its file.
        if (records.contains(r.entry.handIn))
            *clean = false;
        records.insert(r.entry.handIn, r);
    }
    return records;
}
} // namespace

void Outbox::skip(const QString& name, const QString& why) {
    skipped_.append(name + QStringLiteral(": ") + why);
    qWarning("outbox: %s is not sent (%s)", qPrintable(QDir(folder_).filePath(name)),
             qPrintable(why));
}

// A file that is not a hand-in of ours is left where it is and not sent. The index is taken at
// its word only for a file whose stamp it names; every other file is read, in the background.
void Outbox::load() {
    if (folder_.isEmpty())
        return;
    const QDir dir(folder_);
    const QStringList names = dir.entryList(
        {QStringLiteral("*.json")}, QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
    bool clean = false;
    QHash<QString, IndexRecord> index = ReadIndex(folder_, &clean);
    QStringList unread;
    for (const QString& name : names) {
        const auto record = index.constFind(name.chopped(5));
        const auto stamp = StampOf(dir.filePath(name));
        if (record != index.constEnd() && stamp && *stamp == record->stamp) {
            entries_.append(record->entry);
            stamps_.insert(record->entry.handIn, record->stamp);
        } else {
            unread.append(name);
        }
    }
    // Lines of hand-ins that have gone, or files it did not vouch for.
    if (!clean || stamps_.size() != index.size() || !unread.isEmpty())
        writeIndex();
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.queued < b.queued; });
    if (unread.isEmpty())
        return;

    pending_ = QSet<QString>(unread.begin(), unread.end());
    auto promise = std::make_shared<QPromise<QList<Found>>>();
    watcher_ = std::make_unique<QFutureWatcher<QList<Found>>>();
    QObject::connect(watcher_.get(), &QFutureWatcherBase::finished, [this] {
        // The callback may take up another folder: the watcher goes once its signal is done.
        QFutureWatcher<QList<Found>>* watcher = watcher_.release();
        watcher->deleteLater();
        loaded(watcher->result());
    });
    watcher_->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, folder = folder_, unread] {
        promise->start();
        promise->addResult(ReadHandIns(folder, unread));
        promise->finish();
    });
}

void Outbox::loaded(const QList<Found>& found) {
    for (const Found& f : found) {
        // Removed while it was being read: its receipt came.
        if (!pending_.remove(f.name))
            continue;
        ++filesRead_;
        if (!f.entry) {
            skip(f.name, f.why);
            continue;
        }
        // Added again meanwhile: the index has it.
        if (find(f.entry->handIn))
            continue;
        entries_.append(*f.entry);
        stamps_.insert(f.entry->handIn, f.stamp);
    }
    pending_.clear();
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.queued < b.queued; });
    writeIndex();
    if (whenLoaded_)
        whenLoaded_();
}

void Outbox::writeIndex() const {
    const QString name = QDir(folder_).filePath(QLatin1String(IndexName));
    if (stamps_.isEmpty() && pending_.isEmpty()) {
        QFile::remove(name);
        return;
    }
    QByteArray bytes;
    for (const Entry& e : entries_) {
        if (const auto stamp = stamps_.constFind(e.handIn); stamp != stamps_.constEnd())
            bytes += IndexLine(e, *stamp);
    }
    // Written whole or not at all, and renamed onto whatever has the name (a link in its place
    // is replaced, never followed); should it fail, the files are read again next time.
    QTemporaryFile file(name + QStringLiteral(".XXXXXX"));
    if (file.open() && file.write(bytes) == bytes.size() && file.flush() &&
        ::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(name).constData()) == 0)
        file.setAutoRemove(false);
}

// One line, ended, added at the end; a link in the index's place is not followed.
void Outbox::appendToIndex(const Entry& entry, const Stamp& stamp) const {
    const int fd =
        ::open(QFile::encodeName(QDir(folder_).filePath(QLatin1String(IndexName))).constData(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return;
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_size == 0 || ::pread(fd, &last, 1, info.st_size - 1) == 1)) {
        // A line cut short before this one (a crash while it was written) ends here, alone.
        QByteArray line = IndexLine(entry, stamp);
        if (last != '\n')
            line.prepend('\n');
        qsizetype done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
    }
    ::close(fd);
}

bool Outbox::add(int classNumber, const ClassProtocol::Program& program, qint64 queued,
                 const QString& login) {
    entries_.append({program.handIn, classNumber, queued, int(program.lines.size()), login});
    if (folder_.isEmpty()) {
        unwritten_.insert(program.handIn, program);
        return true;
    }
    QJsonObject object = QJsonDocument::fromJson(ClassProtocol::EncodeProgram(program)).object();
    object.insert(QStringLiteral("class"), classNumber);
    object.insert(QStringLiteral("queued"), double(queued));
    object.insert(QStringLiteral("login"), login);
    // Written whole or not at all: a new file renamed onto the name.
    QSaveFile file(path(program.handIn));
    const bool written = QDir().mkpath(folder_) && file.open(QIODevice::WriteOnly) &&
                         file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0 &&
                         file.commit();
    const auto stamp = written ? StampOf(path(program.handIn)) : std::nullopt;
    if (!stamp) {
        unwritten_.insert(program.handIn, program);
        return written;
    }
    stamps_.insert(program.handIn, *stamp);
    appendToIndex(entries_.last(), *stamp);
    return true;
}

bool Outbox::remove(const QString& handIn) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.handIn == handIn; });
    const QString name = handIn + QStringLiteral(".json");
    if (it == entries_.end()) {
        // Still being read: the file goes, and what the reading finds of it is not taken.
        if (!pending_.remove(name))
            return false;
        QFile::remove(path(handIn));
        return true;
    }
    entries_.erase(it);
    if (!unwritten_.remove(handIn) && !folder_.isEmpty()) {
        QFile::remove(path(handIn));
        stamps_.remove(handIn);
        // Its line stays in the index until the next start drops it; an empty outbox leaves
        // no index behind.
        if (stamps_.isEmpty() && pending_.isEmpty())
            writeIndex();
    }
    return true;
}

const Outbox::Entry* Outbox::find(const QString& handIn) const {
    for (const Entry& e : entries_) {
        if (e.handIn == handIn)
            return &e;
    }
    return nullptr;
}

std::optional<ClassProtocol::Program> Outbox::read(const QString& handIn) {
    if (!find(handIn))
        return std::nullopt;
    if (const auto held = unwritten_.constFind(handIn); held != unwritten_.constEnd())
        return *held;
    QString why;
    const QString name = handIn + QStringLiteral(".json");
    const auto stored = ReadHandIn(folder_, name, &why);
    ++filesRead_;
    if (!stored) {
        // Changed since it was taken up: it stays where it is, not sent.
        skip(name, why);
        entries_.removeIf([&](const Entry& e) { return e.handIn == handIn; });
        stamps_.remove(handIn);
        return std::nullopt;
    }
    // The file, not the index, says where it goes: an entry that differs from it is mended,
    // and goes next time as the file says.
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.handIn == handIn; });
    if (entry->classNumber != stored->classNumber || entry->login != stored->login) {
        *entry = {handIn, stored->classNumber, stored->queued, int(stored->program.lines.size()),
                  stored->login};
        return std::nullopt;
    }
    return stored->program;
}

QList<Outbox::Entry> Outbox::entries(int classNumber) const {
    QList<Entry> list;
    for (const Entry& e : entries_) {
        if (e.classNumber == classNumber)
            list.append(e);
    }
    return list;
}
