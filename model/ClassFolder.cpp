#include "model/ClassFolder.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

bool MarkClassFolder(const QString& folder) {
    QFile mark(QDir(folder).filePath(ClassFolderMarkName));
    if (mark.exists())
        return true;
    return mark.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool IsOurClassFolder(const QString& folder, const QStringList& dataFolders) {
    // Links are followed to their ends, so that a link inside a data folder cannot lead out.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir())
        return false;
    if (QFileInfo(QDir(real).filePath(ClassFolderMarkName)).isFile())
        return true;
    for (const QString& data : dataFolders) {
        const QString base = QFileInfo(data).canonicalFilePath();
        if (!base.isEmpty() && (real == base || real.startsWith(base + QLatin1Char('/'))))
            return true;
    }
    return false;
}
