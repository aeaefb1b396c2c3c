/*
 * Builds a my-command's file path inside the class folder and the path messages show;
 * MyCommandFile refuses names with folder parts, and existing files whose resolved path lies
 * outside the resolved class folder.
 */
#include "interpreter/MyCommandPath.h"
#include <QDir>
#include <QFileInfo>

QString MyCommandShownPath(const QString& dataFolder, const QString& name) {
    return QDir::toNativeSeparators(dataFolder) + QDir::separator() + name;
}

std::optional<QString> MyCommandFile(const QString& dataFolder, const QString& name) {
    if (name.isEmpty() || dataFolder.isEmpty())
        return std::nullopt;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QStringLiteral("..")) ||
        QDir::isAbsolutePath(name) || name == QStringLiteral("."))
        return std::nullopt;
    const QString path = QDir(dataFolder).filePath(name);
    const QFileInfo info(path);
    // A file that does not exist skips the link check and still gets its path.
    if (info.exists()) {
        const QString folder = QFileInfo(dataFolder).canonicalFilePath();
        const QString file = info.canonicalFilePath();
        // The added '/' stops a sibling folder sharing the class folder's name prefix from
        // passing.
        if (folder.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
            return std::nullopt;
    }
    return path;
}
