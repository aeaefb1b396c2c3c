#include "network/net/ProgramArchive.h"
#include "model/Cp932.h"
#include "model/ProgramFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ProgramArchive::~ProgramArchive() {
    if (ledger_ >= 0)
        ::close(ledger_);
}

bool ProgramArchive::MakePrivateFolder(const QString& folder) {
    return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

QString ProgramArchive::SafeName(const QString& name) {
    QString safe;
    for (QChar c : name.left(32)) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe.append(c);
        else
            safe.append(QLatin1Char('_'));
    }
    return safe.isEmpty() ? QStringLiteral("noname") : safe;
}

namespace {
const QString StampFormat = QStringLiteral("yyyyMMdd-HHmmss");
} // namespace

QString ProgramArchive::PupilKey(const QString& login, const QString& name) {
    return login.isEmpty() ? SafeName(name) : login;
}

std::optional<ProgramArchive::Kept> ProgramArchive::ParseFileName(const QString& fileName) {
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{8}-[0-9]{6})_(.+?)(-[0-9]+)?\\.zkw$"));
    const auto m = pattern.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(m.captured(1), StampFormat);
    if (!when.isValid())
        return std::nullopt;
    return Kept{when, m.captured(2)};
}

QString ProgramArchive::save(const ClassProtocol::Program& program, const QDateTime& when,
                             const QString& key, QString* error) {
    // The same text and the same code page rules as the program's own saves.
    const std::optional<QByteArray> encoded = EncodeCp932(ProgramText(program.lines));
    if (!encoded) {
        *error = QStringLiteral("コード932で表せない文字があります");
        return {};
    }
    const QByteArray& bytes = *encoded;
    if (!MakePrivateFolder(folder_)) {
        *error = QStringLiteral("フォルダ %1 を作れません").arg(folder_);
        return {};
    }
    // The key is a login or a safe name already; cleaned once more, it can never leave the
    // folder whatever a caller gives.
    const QString base =
        QDir(folder_).filePath(when.toString(StampFormat) + QLatin1Char('_') + SafeName(key));
    // NewOnly refuses an existing name, even one made meanwhile by someone else, and never
    // writes through a link planted at the name (not even a dangling one): the next name is
    // taken then.
    for (int n = 1; n <= 10000; ++n) {
        const QString path =
            base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".zkw");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFileInfo(path).isSymLink() || QFile::exists(path))
                continue;
            *error = file.errorString();
            return {};
        }
        // On the disk before the receipt says so: flushed and synced.
        if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
            *error = file.errorString();
            file.close();
            file.remove();
            return {};
        }
        file.close();
        if (file.error() != QFileDevice::NoError) {
            *error = file.errorString();
            file.remove();
            return {};
        }
        return path;
    }
    *error = QStringLiteral("空いているファイル名がありません");
    return {};
}

namespace {
QByteArray LedgerPath(const QString& folder) {
    return QFile::encodeName(QDir(folder).filePath(QStringLiteral(".handins")));
}
} // namespace

// Only the ledger's end is read: the newest ids, each on a line of its own. The first line of
// that end may have lost its start, the last its end; neither counts.
void ProgramArchive::loadLedger() {
    if (ledgerLoaded_)
        return;
    ledgerLoaded_ = true;
    handIns_.clear();
    const int fd = ::open(LedgerPath(folder_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0)
        return;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    constexpr qint64 Tail = qint64(LedgerIds) * (ClassProtocol::MaxIdLength + 1);
    const qint64 start = std::max<qint64>(0, info.st_size - Tail);
    QByteArray tail(info.st_size - start + (start > 0 ? 1 : 0), Qt::Uninitialized);
    // One byte before the end's start tells whether its first line is whole.
    const ssize_t got = ::pread(fd, tail.data(), size_t(tail.size()), start > 0 ? start - 1 : 0);
    ::close(fd);
    tail.truncate(std::max<ssize_t>(got, 0));
    qsizetype from = 0;
    if (start > 0)
        from = tail.indexOf('\n') + 1; // 0 when no line end at all: nothing is whole
    if (from == 0 && start > 0)
        return;
    for (qsizetype end = tail.indexOf('\n', from); end >= 0;
         from = end + 1, end = tail.indexOf('\n', from)) {
        const qsizetype length = end - from;
        if (length > 0 && length <= ClassProtocol::MaxIdLength)
            handIns_.insert(tail.mid(from, length));
    }
}

bool ProgramArchive::hasHandIn(const QString& handIn) {
    loadLedger();
    return handIns_.contains(handIn.toUtf8());
}

namespace {
// Cuts off a last line without its end: what a cut write left is no record, and the next
// record must not be joined to it.
bool DropCutRecord(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    off_t end = info.st_size;
    while (end > 0) {
        const off_t from = std::max<off_t>(0, end - chunk.size());
        if (::pread(fd, chunk.data(), size_t(end - from), from) != end - from)
            return false;
        const auto* lineEnd =
            static_cast<const char*>(::memrchr(chunk.constData(), '\n', size_t(end - from)));
        if (lineEnd) {
            end = from + off_t(lineEnd - chunk.constData()) + 1;
            break;
        }
        end = from;
    }
    return end == info.st_size || ::ftruncate(fd, end) == 0;
}
} // namespace

// The one writer of the ledger: every record is written whole with its line end, after
// whatever a cut write left at the end has been cut off.
bool ProgramArchive::noteHandIn(const QString& handIn) {
    loadLedger();
    const QByteArray id = handIn.toUtf8();
    // Ids are letters, digits and '-' (the protocol checks them): no line end splits one.
    if (id.isEmpty() || id.size() > ClassProtocol::MaxIdLength || id.contains('\n'))
        return false;
    if (handIns_.size() >= 2 * LedgerIds) {
        ledgerLoaded_ = false; // the newest again, from the ledger's end
        loadLedger();
    }
    handIns_.insert(id);
    if (ledger_ < 0) {
        if (!MakePrivateFolder(folder_))
            return false;
        ledger_ = ::open(LedgerPath(folder_).constData(),
                         O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat info {};
        if (ledger_ >= 0 &&
            (::fstat(ledger_, &info) != 0 || !S_ISREG(info.st_mode) || !DropCutRecord(ledger_))) {
            ::close(ledger_);
            ledger_ = -1;
        }
        if (ledger_ < 0)
            return false;
    }
    const QByteArray record = id + '\n';
    if (::write(ledger_, record.constData(), size_t(record.size())) == ssize_t(record.size()) &&
        ::fsync(ledger_) == 0)
        return true;
    // A part written is cut off before the next record, when the ledger is opened again.
    ::close(ledger_);
    ledger_ = -1;
    return false;
}

bool ReadProgramLines(const QString& path, QStringList* lines, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // A program file is small; anything far beyond the line limits is not one.
    if (file.size() > ClassProtocol::MaxPayloadBytes) {
        *error = QStringLiteral("ファイルが大きすぎます");
        return false;
    }
    QString text = DecodeCp932(file.readAll());
    // A damaged byte reads as U+FFFD: such a file is no program text to hand out.
    if (text.contains(QChar::ReplacementCharacter)) {
        *error = QStringLiteral("コード932のテキストではありません");
        return false;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    *lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    return true;
}
