#include "files/FileOperations.h"
#include "files/FileHost.h"
#include "files/ToolHandOff.h"
#include "interpreter/Session.h"
#include "model/LineGrammar.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"
#include "platform/core/FileError.h"
#include "platform/core/Messages.h"
#include <QFile>

namespace {
constexpr int kLoadButton = 8;
constexpr int kSaveButton = 9;      // F10: "保存" on the first page, "DEL" on the second
constexpr int LineNumberTexts = 20; // the line windows list lines 1 to 20
} // namespace

// Every line the check would refuse: a text that is no command, and an output other than 1 to 8.
QString FileOperations::UnreadableLinesNote(const QStringList& entries) {
    int count = 0;
    int first = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (UnrunnableReason(entries[i]).isEmpty())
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

// Lines past the twentieth are loaded, shown and run, but no line window reaches them.
QString FileOperations::BeyondLastLineNote(int lines) {
    return QStringLiteral(
               "21 行目から先は使えません（このファイルは %1 行です。21〜%1 行目も読み込み"
               "ましたが、変更・削除・挿入も、飛び先にすることもできません）。")
        .arg(lines);
}

FileOperations::FileOperations(PanelModel& panel, Program& program, Messages& messages,
                               FileHost& host)
    : panel_(panel), program_(program), messages_(messages), host_(host),
      tools_(std::make_unique<ToolHandOff>(panel, program.store(), messages, host)) {}

FileOperations::~FileOperations() = default;

FileChoice FileOperations::AskFileName(FileQuestion question, const QString& proposed) {
    Session& session = panel_.session();
    session.FileWindowOpen = true;
    const int mine = ++questions_;
    const FileChoice choice = host_.askFileName(question, session.DataFolder, proposed);
    // A received program may have closed this window and opened its own; that one says.
    if (questions_ == mine)
        session.FileWindowOpen = false;
    return choice;
}

void FileOperations::CloseOpenFileWindow() {
    if (!panel_.session().FileWindowOpen)
        return;
    host_.closeFileQuestion();
    panel_.session().FileWindowOpen = false;
}

bool FileOperations::refusedWhileOpen() {
    if (!panel_.session().FileWindowOpen)
        return false;
    messages_.show(Messages::Icon::Error, QString(),
                   QStringLiteral("ファイル操作ウィンドウを閉じてください。"));
    return true;
}

void FileOperations::LoadFromFile() {
    if (!refusedWhileOpen()) {
        const FileChoice choice = AskFileName(FileQuestion::Open, QString());
        // A file that cannot be read or is refused shows its own message; the editor then keeps
        // both its program and its file name, so the next save cannot go over the refused file.
        ProgramStore loaded;
        int skipped = 0;
        bool utf8 = false;
        const QString reason = choice.name.isEmpty()
                                   ? QString()
                                   : LoadProgramFile(choice.path(), loaded, &skipped, &utf8);
        if (!reason.isEmpty()) {
            ShowFileError(messages_, choice.path(), reason);
        } else if (!choice.name.isEmpty()) {
            panel_.session().CurrentFileName = choice.name;
            panel_.setFileNameLabel(choice.name);
            program_.edit([&loaded](ProgramStore& store) { store.setEntries(loaded.entries()); });
            program_.markSaved();
            const QString unreadable = UnreadableLinesNote(loaded.entries());
            QStringList notes;
            if (utf8)
                notes << QStringLiteral("UTF-8 のファイルなので、UTF-8 として読みました"
                                        "（保存するとシフトJIS で書きます）。");
            if (skipped > 0)
                notes << QStringLiteral("読めない行を %1 行とばしました。").arg(skipped);
            if (!unreadable.isEmpty())
                notes << unreadable;
            if (loaded.count() > LineNumberTexts)
                notes << BeyondLastLineNote(loaded.count());
            if (!notes.isEmpty())
                panel_.showReason(notes.join(QLatin1Char(' ')));
        }
    }
    panel_.setIdle(kLoadButton);
}

void FileOperations::SaveToFile() {
    if (!refusedWhileOpen()) {
        const FileChoice choice = AskFileName(FileQuestion::Save, panel_.session().CurrentFileName);
        if (!choice.name.isEmpty()) {
            panel_.session().CurrentFileName = choice.name;
            panel_.setFileNameLabel(choice.name);
            // The write goes through a temporary file, so a failure leaves the old file whole.
            if (SaveProgramFile(choice.path(), program_.store()))
                program_.markSaved();
            else
                ShowFileError(messages_, choice.path(),
                              QStringLiteral("ファイルに保存できませんでした。"));
        }
    }
    panel_.setIdle(kSaveButton);
}

void FileOperations::DeleteProgramFile() {
    if (!refusedWhileOpen()) {
        const FileChoice choice = AskFileName(FileQuestion::Delete, QString());
        if (!choice.name.isEmpty() && !QFile::remove(choice.path()))
            ShowFileError(messages_, choice.path(),
                          QStringLiteral("ファイルを削除できませんでした。"));
    }
    panel_.setIdle(kSaveButton);
}

QString FileOperations::PickMyCommandFile() {
    if (refusedWhileOpen())
        return {};
    return AskFileName(FileQuestion::MyCommand, QString()).name;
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
