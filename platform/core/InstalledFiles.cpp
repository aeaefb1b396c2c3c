/*
 * Works out where the files that come with the programs lie, from the folder of the running
 * program: that folder itself first, then the share/zeko folder beside bin. ShippedDataFolder and
 * FirmwareHex search those two folders in that order. FindTool uses ShippedDataFolder to tell an
 * installed copy from a build, adds the program's own folder only for an installed copy, and falls
 * back to PATH last.
 */
#include "platform/core/InstalledFiles.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The path is cleaned, so an exe folder of /usr/bin gives /usr/share/zeko.
QString InstalledShareFolder(const QString& exeFolder) {
    return QDir::cleanPath(QDir(exeFolder).filePath(QStringLiteral("../share/zeko")));
}
} // namespace

QString ShippedDataFolder(const QString& exeFolder) {
    const QDir exe(exeFolder);
    // Either marker is enough, and the build folder wins even when an installed share folder also
    // exists.
    if (exe.exists(QStringLiteral("data")) || exe.exists(QStringLiteral("zeko.hlp")))
        return exeFolder;
    const QString share = InstalledShareFolder(exeFolder);
    // isDir rather than exists, so a plain file of that name does not count.
    return QFileInfo(share).isDir() ? share : QString();
}

QString FirmwareHex(const QString& exeFolder, const QString& name) {
    // The program's folder comes before the share folder, so a firmware image beside the program
    // shadows an installed one.
    for (const QString& folder : {exeFolder, InstalledShareFolder(exeFolder)}) {
        const QString candidate = QDir(folder).filePath(name);
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

QString FindTool(const QString& appFolder, const QString& exeName) {
    QStringList names{exeName};
#ifndef Q_OS_WIN
    // chopped(4) drops the suffix whatever its case: "Tool.EXE" is also tried as "Tool".
    if (exeName.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        names.append(exeName.chopped(4));
#endif
    QStringList folders{appFolder};
    // An installed copy's application folder is the user's data folder; its tools lie in bin
    // beside the program, whatever PATH says.
    const QString exeFolder = QCoreApplication::applicationDirPath();
    const QString shipped = ShippedDataFolder(exeFolder);
    // Only when the shipped data lies elsewhere (an installed copy) is the program's own folder
    // searched; in a build appFolder alone is searched before PATH.
    if (!shipped.isEmpty() && QDir(shipped) != QDir(exeFolder))
        folders.append(exeFolder);
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            const QFileInfo inFolder(QDir(folder).filePath(name));
            // A file of the tool's name that is not executable is passed over.
            if (inFolder.isFile() && inFolder.isExecutable())
                return inFolder.absoluteFilePath();
        }
    }
    // PATH is searched only after every folder has failed, each name in turn.
    for (const QString& name : names) {
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            return onPath;
    }
    return {};
}

QStringList SoundModuleFolders(const QString& exeFolder) {
    // The build's programs and its benchmarks one folder down, then the installed copy.
    const QDir exe(exeFolder);
    // The entries are not cleaned, so ".." stays in the second one.
    return {exe.path(), exe.filePath(QStringLiteral("..")),
            exe.filePath(QStringLiteral(ZEKO_INSTALLED_MODULES))};
}
