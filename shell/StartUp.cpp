#include "shell/StartUp.h"
#include "platform/core/InstalledFiles.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

bool RunsUnderProjectName(const QString& executablePath) {
    // Windows names end in ".exe"; the test ignores any extension, as it ignores case.
    return QFileInfo(executablePath).completeBaseName().toUpper() == QLatin1String("ZEKOWIN");
}

bool RunsUnderProjectName() {
    // argv[0] keeps the name of a link such as zekowin; applicationFilePath() would resolve it.
    const QStringList args = QCoreApplication::arguments();
    return !args.isEmpty() && RunsUnderProjectName(args.first());
}

QString WithTrailingSeparator(const QString& folder) {
    const QString native = QDir::toNativeSeparators(folder);
    if (native.endsWith(QDir::separator()))
        return native;
    return native + QDir::separator();
}

bool FolderIsWritable(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zeko-probe-XXXXXX")));
    return probe.open();
}

void StockAppFolder(const QString& from, const QString& to) {
    if (from.isEmpty() || QDir(from) == QDir(to))
        return;
    QDir().mkpath(to);
    const QDir src(from);
    const QDir dst(to);
    const QString help = QStringLiteral("zeko.hlp");
    if (src.exists(help) && !dst.exists(help))
        QFile::copy(src.filePath(help), dst.filePath(help));
    const QString data = QStringLiteral("data");
    if (dst.exists(data) || !src.exists(data))
        return;
    dst.mkdir(data);
    const QDir srcData(src.filePath(data));
    for (const QString& name :
         srcData.entryList({QStringLiteral("REI*.zkw")}, QDir::Files | QDir::Readable))
        QFile::copy(srcData.filePath(name), QDir(dst.filePath(data)).filePath(name));
}

QString ResolveAppFolder(const QString& exeFolder, const QString& fallback,
                         const QString& stockFrom,
                         const std::function<bool(const QString&)>& writable) {
    // An executable installed apart from its data (bin beside share/zeko) is not an
    // application folder either: nothing of the program lies beside it.
    const bool shippedHere = stockFrom.isEmpty() || QDir(stockFrom) == QDir(exeFolder);
    if ((writable(exeFolder) && shippedHere) || fallback.isEmpty())
        return WithTrailingSeparator(exeFolder);
    StockAppFolder(stockFrom, fallback);
    return WithTrailingSeparator(fallback);
}

QString FindAppFolder() {
    const QString exeFolder = QCoreApplication::applicationDirPath();
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return ResolveAppFolder(exeFolder, fallback, ShippedDataFolder(exeFolder), FolderIsWritable);
}

namespace {
std::function<void(int)>& endHandler() {
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void SetEndProcessHandler(std::function<void(int)> handler) {
    endHandler() = std::move(handler);
}

void EndProcess(int code) {
    if (endHandler())
        endHandler()(code);
}

void PrepareWindowSystem() {
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}
