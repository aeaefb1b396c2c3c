#include "model/ClassFolder.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool IsOurClassFolder(const QString& folder, const QStringList& dataFolders) {
    // Links are followed to their ends, so that a link inside a data folder cannot lead out.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir())
        return false;
    for (const QString& data : dataFolders) {
        const QString base = QFileInfo(data).canonicalFilePath();
        if (!base.isEmpty() && (real == base || real.startsWith(base + QLatin1Char('/'))))
            return true;
    }
    return false;
}

namespace {
// Where the main window keeps its class folders: beside the programs in a build or
// installation folder, or the per-user data folder that stands in for it.
QStringList DataFolders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/zeko/zeko/data")};
}
} // namespace

QString DataFolderFor(const QString& programFile) {
    const QString fromHandOff =
        QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable("ZEKO_DATA_FOLDER")));
    if (!fromHandOff.isEmpty() && IsOurClassFolder(fromHandOff, DataFolders()))
        return fromHandOff;
    return QFileInfo(programFile).absolutePath();
}
