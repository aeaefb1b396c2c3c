#include "network/net/Outbox.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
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

void Outbox::setFolder(const QString& folder) {
    folder_ = folder;
    entries_.clear();
    unwritten_.clear();
    skipped_.clear();
    load();
}

QString Outbox::path(const QString& handIn) const {
    return QDir(folder_).filePath(handIn + QStringLiteral(".json"));
}

namespace {
// At most limit + 1 bytes of a regular file, opened without following a link and without
// waiting on a device or a pipe; none with *why set otherwise.
std::optional<QByteArray> ReadRegularFile(const QString& path, qsizetype limit, QString* why) {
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
} // namespace

std::optional<Outbox::Stored> Outbox::readFile(const QString& name, QString* why) const {
    const auto bytes = ReadRegularFile(QDir(folder_).filePath(name), MaxFileBytes, why);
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

// A file that is not a hand-in of ours is left where it is and not sent.
void Outbox::load() {
    if (folder_.isEmpty())
        return;
    const QDir dir(folder_);
    const QStringList names = dir.entryList(
        {QStringLiteral("*.json")}, QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        QString why;
        const auto stored = readFile(name, &why);
        if (!stored) {
            skipped_.append(name + QStringLiteral(": ") + why);
            qWarning("outbox: %s is not sent (%s)", qPrintable(dir.filePath(name)),
                     qPrintable(why));
            continue;
        }
        entries_.append({stored->program.handIn, stored->classNumber, stored->queued,
                         int(stored->program.lines.size()), stored->login});
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.queued < b.queued; });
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
    if (!written)
        unwritten_.insert(program.handIn, program);
    return written;
}

bool Outbox::remove(const QString& handIn) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.handIn == handIn; });
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    if (!unwritten_.remove(handIn) && !folder_.isEmpty())
        QFile::remove(path(handIn));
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
    const auto stored = readFile(name, &why);
    if (!stored) {
        // Changed since it was taken up: it stays where it is, not sent.
        skipped_.append(name + QStringLiteral(": ") + why);
        entries_.removeIf([&](const Entry& e) { return e.handIn == handIn; });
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
