/*
 * Implements the workbench's window-side questions by opening each dialog modally over the main
 * window and turning its answer into the workbench's own types. While the file dialog runs,
 * fileWindow_ points at it so closeFileQuestion can shut it from elsewhere. The tool run disables
 * the main window and hands a callback that processes the workbench's pending work, then gives the
 * window back its focus.
 */
#include "shell/frmMainHost.h"
#include "interpreter/Clock.h"
#include "platform/FileWindow.h"
#include "platform/ProcessRunner.h"
#include "platform/frmMessage.h"
#include "platform/frmTime.h"
#include "shell/frmMain.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>

frmMainHost::frmMainHost(frmMain& main) : main_(main) {}

Messages& frmMainHost::messages() {
    return main_.workbench().messages();
}

QString frmMainHost::askFreeTimeInterval() {
    return frmTime::ShowInterval(messages(), &main_);
}

void frmMainHost::copyToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

FileChoice frmMainHost::askFileName(FileQuestion question, const QString& folder,
                                    const QString& proposed) {
    FileWindow window(messages(), &main_);
    // Set before any Show call so that closeFileQuestion, reached while the dialog runs, closes
    // exactly this window; the pointer is to a local, so it must not outlive this call.
    fileWindow_ = &window;
    window.setFolder(folder);
    window.setFileName(proposed);
    switch (question) {
    case FileQuestion::Open:
        window.ShowOpen();
        break;
    case FileQuestion::Save:
        window.ShowSave();
        break;
    case FileQuestion::Delete:
        window.ShowDelete();
        break;
    case FileQuestion::MyCommand:
        window.ShowMyCommand();
        break;
    }
    // A received program may have closed this window and opened its own; leave that one be.
    if (fileWindow_ == &window)
        fileWindow_ = nullptr;
    return {window.Folder(), window.FileName()};
}

void frmMainHost::closeFileQuestion() {
    if (fileWindow_)
        fileWindow_->CloseWindow();
    fileWindow_ = nullptr;
}

bool frmMainHost::runToolAndWait(const QString& program, const QStringList& arguments,
                                 const QStringList& environment) {
    // Disabled for the whole tool run so the pupil cannot give commands meanwhile; the callback
    // passed below lets RunAndWait keep processing the workbench's pending work.
    main_.setEnabled(false);
    const bool started = ProcessRunner::RunAndWait(
        program, arguments, &main_, [this] { main_.workbench().pump().processPending(); },
        environment);
    main_.setEnabled(true);
    main_.activateWindow();
    main_.setFocus();
    return started;
}

ReceivedAnswer frmMainHost::askReceivedProgram(const QString& prompt) {
    frmMessage dialog(messages(), &main_);
    const int answer = dialog.Message(prompt, &main_);
    // Only answer 0 means Show; every other value the message dialog returns is taken as Save.
    return answer == 0 ? ReceivedAnswer::Show : ReceivedAnswer::Save;
}

int frmMainHost::askWaitingProgram(const QStringList& items) {
    bool ok = false;
    const QString item = QInputDialog::getItem(
        &main_, QStringLiteral("送信待ちのプログラム"),
        QStringLiteral(
            "先生にまだ届いていないプログラムです。エディタに表示するものを選んでください"
            "（いまのプログラムは「元に戻す」でもどせます）。"),
        items, 0, false, &ok);
    // A cancelled dialog gives -1; otherwise the chosen text's index in items, so with duplicate
    // entries the first match is returned.
    return ok ? int(items.indexOf(item)) : -1;
}

void frmMainHost::setCaption(const QString& text) {
    main_.setWindowTitle(text);
}

void frmMainHost::notice(const QString& text) {
    main_.showNotice(Messages::Icon::Information, text, true);
}
