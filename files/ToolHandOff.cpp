#include "files/ToolHandOff.h"
#include "files/FileHost.h"
#include "interpreter/Session.h"
#include "model/ClassFileName.h"
#include "model/LineGrammar.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "panel/PanelModel.h"
#include "platform/core/FileError.h"
#include "platform/core/InstalledFiles.h"
#include "platform/core/Messages.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kErrorTitle = QStringLiteral("エラー");
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

ToolHandOff::ToolHandOff(PanelModel& panel, const ProgramStore& store, Messages& messages,
                         FileHost& host)
    : panel_(panel), store_(store), messages_(messages), host_(host) {}

QString ToolHandOff::ToolExeName(int code) {
    switch (code) {
    case 11:
        return QStringLiteral("zekotrans.exe");
    case 13:
        return QStringLiteral("zekomech.exe");
    case 18:
        return QStringLiteral("zekosim.exe");
    default:
        return QString();
    }
}

void ToolHandOff::CheckTools(PanelModel& panel, const QString& appFolder) {
    for (int code : PanelModel::ToolCodes)
        panel.setToolAvailable(code, !FindTool(appFolder, ToolExeName(code)).isEmpty());
}

QString ToolHandOff::MissingToolText(const QString& exeName) {
#ifdef Q_OS_WIN
    const QString shownName = exeName;
#else
    const QString shownName = QFileInfo(exeName).completeBaseName();
#endif
    return QStringLiteral("この機能はこのパソコンでは使えません。先生に聞いてください。") + kCrLf +
           shownName;
}

QStringList ToolHandOff::MyCommandNames(const ProgramStore& store) {
    QStringList names;
    for (const QString& entry : store.entries())
        if (entry.contains(MyCommandWord))
            names.append(MyCommandName(entry));
    return names;
}

void ToolHandOff::failTransfer(const QString& path, const QString& reason) {
    messages_.show(Messages::Icon::Error, QString(),
                   QStringLiteral("マイ命令ファイル") + kCrLf + path + kCrLf + reason + kCrLf +
                       kCrLf + QStringLiteral("転送を中止します。"));
}

bool ToolHandOff::CheckMyCommands(const QStringList& names) {
    const QString folder = panel_.session().DataFolder;
    for (const QString& name : names) {
        // Only a file of the class folder counts, as for a run: a line naming another folder,
        // a drive, a link leading out of the class or nothing at all is treated as a missing
        // file, so no other file leaves the machine.
        const std::optional<QString> path = ClassFilePath(folder, name);
        if (!path || !QFileInfo(*path).isFile()) {
            failTransfer(ShownClassPath(folder, name), QStringLiteral("が見つかりません。"));
            return false;
        }
        if (ReadWholeFile(*path).contains(MyCommandWord)) {
            failTransfer(ShownClassPath(folder, name),
                         QStringLiteral("の中に、マイ命令があります。"));
            return false;
        }
    }
    return true;
}

void ToolHandOff::TransferProgram() {
    if (store_.isEmpty()) {
        messages_.show(Messages::Icon::Error, QString(),
                       QStringLiteral("プログラムを記入してください。"));
        panel_.ResetPanel(true);
        return;
    }
    // The board calls the my-commands as a run does: the tool reads them from the class folder.
    if (!CheckMyCommands(MyCommandNames(store_))) {
        panel_.ResetPanel(true);
        return;
    }
    const QString tempPath = panel_.session().AppFolder + QStringLiteral("~zkotra.tmp");
    runTool(ToolExeName(11), tempPath, WriteNewProgramText(tempPath, ProgramText(store_)));
}

// The temporary files are made afresh: whatever stood at the name (a file left over from an
// earlier hand-off, a planted link) is gone first, so nothing is written through it.
void ToolHandOff::RunMachineTool() {
    const QString tempPath = panel_.session().AppFolder + QStringLiteral("~zkomech.tmp");
    runTool(ToolExeName(13), tempPath, WriteNewProgramText(tempPath, ProgramText(store_)));
}

void ToolHandOff::RunSimulationTool() {
    const QString tempPath = panel_.session().AppFolder + QStringLiteral("~zkosig.tmp");
    runTool(ToolExeName(18), tempPath, WriteNewProgramText(tempPath, ProgramText(store_)));
}

void ToolHandOff::runTool(const QString& exeName, const QString& tempPath, bool written) {
    QString failure;
    if (!written) {
        failure = FileErrorText(QDir::toNativeSeparators(tempPath),
                                QStringLiteral("一時ファイルを書き込めませんでした。"));
    } else {
        const QString program = FindTool(panel_.session().AppFolder, exeName);
        if (program.isEmpty()) {
            failure = MissingToolText(exeName);
        } else {
            // The path is one argument of its own, so spaces in AppFolder cannot split it. The
            // class folder goes in the environment, for the my-commands the tool looks up.
            if (!host_.runToolAndWait(program, {QDir::toNativeSeparators(tempPath)},
                                      {QStringLiteral("ZEKO_DATA_FOLDER=") +
                                       QDir::toNativeSeparators(panel_.session().DataFolder)}))
                failure = FileErrorText(QDir::toNativeSeparators(program),
                                        QStringLiteral("ツールを起動できませんでした。"));
        }
    }
    QFile::remove(tempPath);
    // Shown only now that the window takes input again.
    if (!failure.isEmpty())
        messages_.show(Messages::Icon::Error, kErrorTitle, failure);
    panel_.ResetPanel(true);
}
