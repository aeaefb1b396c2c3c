/*
 * Decides the start-up matters that need no window: whether the process was started under the
 * short name, which folder holds the data and help (stocking a fallback folder when the
 * executable's own folder will not do), a replaceable end-of-process hook, one window-system
 * setting and the help texts. ResolveAppFolder takes the writability test as a parameter, so
 * FindAppFolder passes FolderIsWritable while a test can pass its own. The end hook lives in one
 * function-local static that SetEndProcessHandler fills and EndProcess calls.
 */
#include "shell/StartUp.h"
#include "platform/core/InstalledFiles.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstring>

bool RunsUnderProjectName(const QString& executablePath) {
    // Windows names end in ".exe"; the test ignores any extension, as it ignores case.
    return QFileInfo(executablePath).completeBaseName().toUpper() == QLatin1String("ZEKOWIN");
}

bool RunsUnderProjectName() {
    // argv[0] keeps the name of a link such as zekowin; applicationFilePath() would resolve it.
    const QStringList args = QCoreApplication::arguments();
    // An empty argument list counts as not started under the name.
    return !args.isEmpty() && RunsUnderProjectName(args.first());
}

QString WithTrailingSeparator(const QString& folder) {
    const QString native = QDir::toNativeSeparators(folder);
    // A folder that already ends in the separator comes back as it is; without the check a path
    // ending in a slash would get a second one.
    if (native.endsWith(QDir::separator()))
        return native;
    return native + QDir::separator();
}

bool FolderIsWritable(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    // The XXXXXX part is replaced with unique characters, so the probe never clashes with an
    // existing file; the temporary file is removed when probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zeko-probe-XXXXXX")));
    return probe.open();
}

void StockAppFolder(const QString& from, const QString& to) {
    // With no source, or a source that is the target itself, there is nothing to copy.
    if (from.isEmpty() || QDir(from) == QDir(to))
        return;
    QDir().mkpath(to);
    const QDir src(from);
    const QDir dst(to);
    const QString help = QStringLiteral("zeko.hlp");
    // Only a missing help file is copied, so one already in the target is kept.
    if (src.exists(help) && !dst.exists(help))
        QFile::copy(src.filePath(help), dst.filePath(help));
    const QString data = QStringLiteral("data");
    // An existing data folder is left alone even when samples are missing from it, so the pupil's
    // own files are never touched.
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
    // Example: a writable exeFolder with stockFrom pointing elsewhere is not shippedHere, so the
    // fallback is taken; an empty fallback always leaves exeFolder, even one that cannot be
    // written.
    if ((writable(exeFolder) && shippedHere) || fallback.isEmpty())
        return WithTrailingSeparator(exeFolder);
    // The fallback is stocked before its path is returned, so the first start there already finds
    // the help and the samples.
    StockAppFolder(stockFrom, fallback);
    return WithTrailingSeparator(fallback);
}

QString FindAppFolder() {
    const QString exeFolder = QCoreApplication::applicationDirPath();
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return ResolveAppFolder(exeFolder, fallback, ShippedDataFolder(exeFolder), FolderIsWritable);
}

namespace {
// Constructed on first use and empty until a handler is set.
std::function<void(int)>& endHandler() {
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void SetEndProcessHandler(std::function<void(int)> handler) {
    endHandler() = std::move(handler);
}

void EndProcess(int code) {
    // With no handler installed, the call does nothing and the caller carries on.
    if (endHandler())
        endHandler()(code);
}

void PrepareWindowSystem() {
    // A value the user has already set is left as it is.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

QString CommandLineHelp() {
    return QStringLiteral(
        "使い方: zeko [オプション]\n"
        "ゼコ君: 命令を選んで 20 行までのプログラムを作り、入・出力ボードで動かします。\n"
        "zekowin の名前で起動すると、始めの画面を出さずにクラスの選択から始まります。\n"
        "\n"
        "オプション:\n"
        "  --board=<ボード>   入・出力ボード（設定 board/device と同じ）:\n"
        "                     simulated（画面のボード、既定）、auto、\n"
        "                     firmata[:<ポート>]、microbit[:<ポート>]、parport[:<デバイス>]\n"
        "  --machine=<機種>   pc98 でポート 64/66、ほかは 888/889（設定 machine/type）\n"
        "  -h, --help         この説明を出して終わります\n"
        "\n"
        "実行の時間: 1 行 0.12 秒、時間の行は ＋待ち時間、入力の行は 0.19 秒\n");
}

bool AsksForHelp(int argc, const char* const* argv) {
    // Starts at 1 to skip argv[0]; only exact matches count, so "-hx" or "--help=1" do not ask for
    // help.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

QString AlreadyRunningText() {
    return QStringLiteral("ゼコ君はもう起動しています。開いているゼコ君の画面を使ってください。");
}
