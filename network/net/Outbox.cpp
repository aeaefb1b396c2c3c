#include "network/net/Outbox.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

QString Outbox::DefaultFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("outbox"));
}

void Outbox::setFolder(const QString& folder) {
    folder_ = folder;
    entries_.clear();
    load();
}

QString Outbox::path(const QString& handIn) const {
    return QDir(folder_).filePath(handIn + QStringLiteral(".json"));
}

// A file that is not a hand-in of ours is left where it is and not sent.
void Outbox::load() {
    if (folder_.isEmpty())
        return;
    const QDir dir(folder_);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > ClassProtocol::MaxPayloadBytes + 100)
            continue;
        const QByteArray bytes = file.readAll();
        const auto program = ClassProtocol::DecodeProgram(bytes);
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        const int classNumber = object.value(QStringLiteral("class")).toInt(-1);
        if (!program || program->handIn.isEmpty() ||
            name != program->handIn + QStringLiteral(".json") ||
            !ClassProtocol::IsClassNumber(classNumber))
            continue;
        entries_.append({classNumber, *program,
                         qint64(object.value(QStringLiteral("queued")).toDouble()),
                         object.value(QStringLiteral("login")).toString()});
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.queued < b.queued; });
}

bool Outbox::add(const Entry& entry) {
    entries_.append(entry);
    if (folder_.isEmpty())
        return false;
    QJsonObject object =
        QJsonDocument::fromJson(ClassProtocol::EncodeProgram(entry.program)).object();
    object.insert(QStringLiteral("class"), entry.classNumber);
    object.insert(QStringLiteral("queued"), double(entry.queued));
    object.insert(QStringLiteral("login"), entry.login);
    // Written whole or not at all: a new file renamed onto the name.
    QSaveFile file(path(entry.program.handIn));
    return QDir().mkpath(folder_) && file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
}

bool Outbox::remove(const QString& handIn) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.program.handIn == handIn; });
    if (it == entries_.end())
        return false;
    entries_.erase(it);
    if (!folder_.isEmpty())
        QFile::remove(path(handIn));
    return true;
}

const Outbox::Entry* Outbox::find(const QString& handIn) const {
    for (const Entry& e : entries_) {
        if (e.program.handIn == handIn)
            return &e;
    }
    return nullptr;
}

QList<Outbox::Entry> Outbox::entries(int classNumber) const {
    QList<Entry> list;
    for (const Entry& e : entries_) {
        if (e.classNumber == classNumber)
            list.append(e);
    }
    return list;
}
