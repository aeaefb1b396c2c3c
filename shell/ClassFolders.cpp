/*
 * Folder and settings steps for the class choice. CopyFiles copies the files that match a wildcard
 * from one folder into another. ChooseClassFolder makes sure the shared "data" folder exists, then
 * creates the class folder next to it and fills a new one through CopyFiles. MoveNetworkSettings
 * and NetworkSettingsComplete read keys as "section/key" through the local value helper.
 */
#include "shell/ClassFolders.h"
#include "model/ClassNames.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

int CopyFiles(const QString& sourcePattern, const QString& destination) {
    const QFileInfo pattern(sourcePattern);
    // The pattern's folder part is the source folder and its file-name part is the wildcard; for
    // ChooseClassFolder these are the shared folder and "REI*.zkw".
    const QDir source = pattern.dir();
    const QDir dest(destination);
    int copied = 0;
    // QDir matches name filters without regard to case unless told otherwise.
    for (const QString& name : source.entryList({pattern.fileName()}, QDir::Files)) {
        // The copy overwrites, as the classroom copy answers every question with yes.
        const QString target = dest.filePath(name);
        // QFile::copy refuses to replace an existing file, so the target is removed first. A copy
        // that still fails is simply not counted.
        if (QFileInfo::exists(target))
            QFile::remove(target);
        if (QFile::copy(source.filePath(name), target))
            ++copied;
    }
    return copied;
}

ClassFolderResult ChooseClassFolder(const QString& appFolder, int index) {
    ClassFolderResult r;
    // appFolder is joined without a separator, so it must already end with one; the class folder
    // is a sibling named "data" plus the suffix.
    const QString shared = appFolder + QStringLiteral("data");
    r.dataFolder = shared + ClassSuffix(index);
    // A failure here sets ok to false, but creating the class folder is still attempted.
    if (!QFileInfo::exists(shared))
        r.ok = QDir().mkdir(shared);
    if (!QFileInfo::exists(r.dataFolder)) {
        // Stocking happens only right after a successful creation, so a class folder that already
        // exists keeps whatever it holds.
        if (!QDir().mkdir(r.dataFolder))
            r.ok = false;
        else
            r.copied =
                CopyFiles(shared + QDir::separator() + QStringLiteral("REI*.zkw"), r.dataFolder);
    }
    return r;
}

namespace {
QString value(QSettings& s, const QString& section, const QString& key) {
    return s.value(section + QLatin1Char('/') + key).toString();
}
} // namespace

void MoveNetworkSettings(QSettings& settings) {
    const QString oldSection = QStringLiteral("netwoek");
    const QString section = QStringLiteral("network");
    const QString ipKey = QStringLiteral("ip_address");
    const QString portKey = QStringLiteral("port");

    const QString ip = value(settings, oldSection, ipKey);
    // The old address is copied only where "network" has none yet.
    if (!ip.isEmpty() && value(settings, section, ipKey).isEmpty())
        settings.setValue(section + QLatin1Char('/') + ipKey, ip);

    const QString port = value(settings, oldSection, portKey);
    // With no port in the old section, the old section stays, even when its address was just
    // copied.
    if (port.isEmpty())
        return;
    if (value(settings, section, portKey).isEmpty())
        settings.setValue(section + QLatin1Char('/') + portKey, port);
    // Removing the group deletes every key under "netwoek".
    settings.remove(oldSection);
}

bool NetworkSettingsComplete(QSettings& settings) {
    return !value(settings, QStringLiteral("network"), QStringLiteral("ip_address")).isEmpty() &&
           !value(settings, QStringLiteral("network"), QStringLiteral("port")).isEmpty();
}
