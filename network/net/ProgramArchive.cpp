#include "network/net/ProgramArchive.h"
#include "model/Cp932.h"
#include "model/ProgramFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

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
    if (!QDir().mkpath(folder_)) {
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
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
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
QString LedgerPath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral(".handins"));
}
} // namespace

void ProgramArchive::loadLedger() {
    if (ledgerLoaded_)
        return;
    ledgerLoaded_ = true;
    QFile ledger(LedgerPath(folder_));
    if (!ledger.open(QIODevice::ReadOnly))
        return;
    while (!ledger.atEnd()) {
        const QString id = QString::fromUtf8(ledger.readLine(256)).trimmed();
        if (!id.isEmpty())
            handIns_.insert(id);
    }
}

bool ProgramArchive::hasHandIn(const QString& handIn) {
    loadLedger();
    return handIns_.contains(handIn);
}

bool ProgramArchive::noteHandIn(const QString& handIn) {
    loadLedger();
    handIns_.insert(handIn);
    QFile ledger(LedgerPath(folder_));
    // Ids are letters, digits and '-' (the protocol checks them): no line end splits one.
    const QByteArray line = handIn.toUtf8() + '\n';
    return ledger.open(QIODevice::WriteOnly | QIODevice::Append) &&
           ledger.write(line) == line.size() && ledger.flush() && ::fsync(ledger.handle()) == 0;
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
