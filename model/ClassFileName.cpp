/*
 * Checks the names the class folder may be asked for. Only bare names are joined to the folder,
 * and an existing file or link must resolve inside the folder's own resolved path.
 */
#include "model/ClassFileName.h"
#include <QDir>
#include <QFileInfo>

bool IsBareFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) &&
           !name.contains(QStringLiteral("..")) && !QDir::isAbsolutePath(name) &&
           name != QStringLiteral(".");
}

QString ShownClassPath(const QString& dataFolder, const QString& name) {
    return QDir::toNativeSeparators(dataFolder) + QDir::separator() + name;
}

std::optional<QString> ClassFilePath(const QString& dataFolder, const QString& name) {
    if (dataFolder.isEmpty() || !IsBareFileName(name))
        return std::nullopt;
    const QString path = QDir(dataFolder).filePath(name);
    const QFileInfo info(path);
    // A name that does not exist yet has no canonical path, so it is returned as joined and can be
    // created.
    if (info.isSymLink() || info.exists()) {
        // A link is followed to its end; a dangling one has no end inside the folder.
        const QString folder = QFileInfo(dataFolder).canonicalFilePath();
        const QString file = info.canonicalFilePath();
        // The added slash stops a sibling folder whose name merely begins with the same text.
        if (folder.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
            return std::nullopt;
    }
    return path;
}
