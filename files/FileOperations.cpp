#include "files/FileOperations.h"
#include "files/FileHost.h"
#include "files/ToolHandOff.h"
#include "interpreter/Session.h"
#include "model/LineGrammar.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "panel/PanelModel.h"
#include "platform/FileWindow.h"
#include "platform/core/FileError.h"
#include "platform/core/Messages.h"
#include <QFile>

namespace {
const QString kErrorTitle = QStringLiteral("エラー");
constexpr int kLoadButton = 8;
constexpr int kSaveButton = 9; // F10: "保存" on the first page, "DEL" on the second
} // namespace

QString FileOperations::UnreadableLinesNote(const QStringList& entries) {
    int count = 0;
    int first = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (!IsUnreadableLine(entries[i]))
            continue;
        if (first < 0)
            first = i;
        ++count;
    }
    if (count == 0)
        return QString();
    return QStringLiteral("命令として読めない行が %1 行あります（最初は %2 行目「%3」）。")
        .arg(count)
        .arg(first + 1)
        .arg(entries[first]);
}

FileOperations::FileOperations(FileHost& host)
    : host_(host), tools_(std::make_unique<ToolHandOff>(host)) {}

FileOperations::~FileOperations() = default;

std::unique_ptr<FileWindow> FileOperations::OpenFileWindow() {
    auto window = std::make_unique<FileWindow>(host_.messages(), host_.window());
    host_.fileWindow() = window.get();
    host_.panel().session().FileWindowOpen = true;
    window->setFolder(host_.panel().session().DataFolder);
    return window;
}

void FileOperations::ReleaseFileWindow(std::unique_ptr<FileWindow> window) {
    // A received program may have closed this window and opened its own; leave that one alone.
    if (host_.fileWindow() == window.get()) {
        host_.fileWindow() = nullptr;
        host_.panel().session().FileWindowOpen = false;
    }
}

void FileOperations::CloseOpenFileWindow() {
    if (!host_.panel().session().FileWindowOpen)
        return;
    if (host_.fileWindow())
        host_.fileWindow()->CloseWindow();
    host_.fileWindow() = nullptr;
    host_.panel().session().FileWindowOpen = false;
}

bool FileOperations::refusedWhileOpen() {
    if (!host_.panel().session().FileWindowOpen)
        return false;
    host_.messages().show(Messages::Icon::Error, QString(),
                          QStringLiteral("ファイル操作ウィンドウを閉じてください。"));
    return true;
}

void FileOperations::LoadFromFile() {
    if (!refusedWhileOpen()) {
        auto window = OpenFileWindow();
        window->ShowOpen();
        const QString name = window->FileName();
        // A file that cannot be read or is refused shows its own message; the editor then keeps
        // both its program and its file name, so the next save cannot go over the refused file.
        ProgramStore loaded;
        int skipped = 0;
        const QString reason =
            name.isEmpty() ? QString() : LoadProgramFile(window->Folder() + name, loaded, &skipped);
        if (!reason.isEmpty())
            ShowFileError(host_.messages(), window->Folder() + name, reason);
        else if (!name.isEmpty()) {
            host_.panel().session().CurrentFileName = name;
            host_.panel().setFileNameLabel(name);
            host_.store().setEntries(loaded.entries());
            host_.panel().markSaved(host_.store().entries());
            host_.changListBox();
            const QString unreadable = UnreadableLinesNote(loaded.entries());
            QStringList notes;
            if (skipped > 0)
                notes << QStringLiteral("読めない行を %1 行とばしました。").arg(skipped);
            if (!unreadable.isEmpty())
                notes << unreadable;
            if (!notes.isEmpty())
                host_.panel().showReason(notes.join(QLatin1Char(' ')));
        }
        ReleaseFileWindow(std::move(window));
    }
    host_.panel().setIdle(kLoadButton);
}

void FileOperations::SaveToFile() {
    if (!refusedWhileOpen()) {
        auto window = OpenFileWindow();
        window->setFileName(host_.panel().session().CurrentFileName);
        window->ShowSave();
        const QString name = window->FileName();
        if (!name.isEmpty()) {
            host_.panel().session().CurrentFileName = name;
            host_.panel().setFileNameLabel(name);
            // The write goes through a temporary file, so a failure leaves the old file whole.
            if (SaveProgramFile(window->Folder() + name, host_.store()))
                host_.panel().markSaved(host_.store().entries());
            else
                host_.messages().show(
                    Messages::Icon::Error, kErrorTitle,
                    window->Folder() + name +
                        QStringLiteral("\r\n\r\nファイルに保存できませんでした。"));
        }
        ReleaseFileWindow(std::move(window));
    }
    host_.panel().setIdle(kSaveButton);
}

void FileOperations::DeleteProgramFile() {
    if (!refusedWhileOpen()) {
        auto window = OpenFileWindow();
        window->ShowDelete();
        const QString name = window->FileName();
        if (!name.isEmpty() && !QFile::remove(window->Folder() + name))
            host_.messages().show(Messages::Icon::Error, kErrorTitle,
                                  window->Folder() + name +
                                      QStringLiteral("\r\n\r\nファイルを削除できませんでした。"));
        ReleaseFileWindow(std::move(window));
    }
    host_.panel().setIdle(kSaveButton);
}

QString FileOperations::PickMyCommandFile() {
    if (refusedWhileOpen())
        return {};
    auto window = OpenFileWindow();
    window->ShowMyCommand();
    const QString name = window->FileName();
    ReleaseFileWindow(std::move(window));
    return name;
}

void FileOperations::TransferProgram() {
    tools_->TransferProgram();
}
void FileOperations::RunMachineTool() {
    tools_->RunMachineTool();
}
void FileOperations::RunSimulationTool() {
    tools_->RunSimulationTool();
}
