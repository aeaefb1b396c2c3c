#include "network/NetworkLink.h"
#include "editor/Dispatcher.h"
#include "files/FileOperations.h"
#include "interpreter/Interpreter.h"
#include "model/Cp932.h"
#include "model/ProgramFile.h"
#include "model/ProgramView.h"
#include "network/frmMessage.h"
#include "network/net/NetworkClient.h"
#include "platform/FileWindow.h"
#include "platform/core/Messages.h"
#include "shell/frmMain.h"
#include <QSaveFile>

namespace {
const QString CrLf = QStringLiteral("\r\n");
constexpr int NetworkButton = 2; // F3 "ﾈｯﾄﾜｰｸ" on the second page
} // namespace

NetworkLink::NetworkLink(frmMain& main) : main_(main) {}

void NetworkLink::connectClient(NetworkClient& client) {
    connect(&client, &NetworkClient::Message, this, &NetworkLink::zekonet_Message);
    connect(&client, &NetworkClient::DataArrival, this, &NetworkLink::zekonet_DataArrival);
    connect(&client, &NetworkClient::SendFinished, this, &NetworkLink::zekonet_SendFinished);
}

QString NetworkLink::BaseCaption() {
    return QStringLiteral("ゼコ君 for Windows 95/98 Version %1.%2 ")
        .arg(frmMain::MajorVersion)
        .arg(frmMain::MinorVersion);
}

void NetworkLink::SendOverNetwork() {
    Messages& messages = main_.messages();
    if (main_.store.isEmpty())
        messages.show(Messages::Icon::Error, QString(),
                      QStringLiteral("プログラムを記入してください。"));
    else if (!main_.session.NetworkAvailable)
        messages.show(Messages::Icon::Error, QString(),
                      QStringLiteral("現在ネットワークは使用できません。"));
    // A my-command lives in a file of this class only, so it cannot travel.
    else if (ProgramText(main_.store).contains(QStringLiteral("マイ命令")))
        messages.show(Messages::Icon::Error, QString(),
                      QStringLiteral("マイ命令は、ネットワークでは送信できません。"));
    else if (main_.zekonet)
        main_.zekonet->SendProgram(main_.store.entries());
    main_.setButtonColour(NetworkButton, Colour::ButtonIdleCyan);
}

void NetworkLink::zekonet_Message(int number, const QString& description) {
    switch (number) {
    case 220:
        main_.setWindowTitle(BaseCaption() + QStringLiteral(" - ") + description);
        break;
    case 620:
        main_.session.NetworkAvailable = true;
        break;
    case 621:
        main_.session.NetworkAvailable = false;
        break;
    case 999:
        // The server has gone, but whether the network may be used is left as it was.
        main_.setWindowTitle(BaseCaption());
        main_.messages().show(Messages::Icon::Information, QString(),
                              QStringLiteral("サーバが終了しました。"));
        break;
    default:
        break;
    }
}

// The pupil is told only now: the program stays in the editor whatever happened to it.
void NetworkLink::zekonet_SendFinished(SendOutcome outcome) {
    main_.messages().show(outcome == SendOutcome::Sent      ? Messages::Icon::Information
                          : outcome == SendOutcome::TooSoon ? Messages::Icon::Warning
                                                            : Messages::Icon::Error,
                          QString(), SendOutcomeText(outcome));
}

// Arrivals run nested inside the open dialog's (or save window's) event loop; they never
// stack a second dialog on the pupil.
void NetworkLink::zekonet_DataArrival(const QString& userName, const QString& comment,
                                      const QStringList& data) {
    if (answering_) {
        waiting_ = Received{userName, comment, data};
        ++meanwhile_;
        if (dialog_)
            dialog_->setMeanwhile(meanwhile_);
        return;
    }
    answering_ = true;
    std::optional<Received> next = Received{userName, comment, data};
    while (next) {
        answer(*next);
        next = std::exchange(waiting_, std::nullopt);
        meanwhile_ = 0;
    }
    answering_ = false;
}

void NetworkLink::answer(const Received& program) {
    const QString prompt = program.userName +
                           QStringLiteral(" さんより、ファイルを受信しました。") + CrLf +
                           QStringLiteral("コメント: ") + program.comment;
    int answer = 0;
    {
        frmMessage dialog(main_.messages(), &main_);
        dialog_ = &dialog;
        answer = dialog.Message(prompt, &main_);
        dialog_ = nullptr;
    }
    if (answer == 0)
        showReceived(program.data);
    else
        saveReceived(program.data);
}

void NetworkLink::showReceived(const QStringList& data) {
    // Stopped as the stop command does; the run ends at its next check, after this returns.
    if (main_.session.RunActive) {
        main_.session.RunActive = false;
        main_.editor->ResetPanel(true);
    }
    main_.store.clear();
    main_.setFileNameLabel(QString());
    for (const QString& line : data)
        main_.store.append(line);
    // During a my-command the program being edited is the caller, set aside to be put back
    // when the my-command ends: the received program takes its place there too, or it would
    // vanish under the old one.
    if (main_.heading() == QStringLiteral("マイ命令")) {
        main_.interpreter().SavedStore = main_.store.entries();
        main_.interpreter().SavedView = main_.store.entries();
    }
    main_.ChangListBox();
}

void NetworkLink::saveReceived(const QStringList& data) {
    // A file window that another operation has open gives way; that operation then finds
    // its window closed without a choice.
    if (main_.session.FileWindowOpen) {
        if (main_.fileWindow)
            main_.fileWindow->CloseWindow();
        main_.fileWindow = nullptr;
        main_.session.FileWindowOpen = false;
    }
    std::unique_ptr<FileWindow> window = main_.files->OpenFileWindow();
    window->setFileName(QString());
    window->ShowSave();
    const QString name = window->FileName();
    if (!name.isEmpty()) {
        QString text;
        for (const QString& line : data)
            text += line + CrLf;
        text += CrLf;
        const QString path = window->Folder() + name;
        // Written through a temporary file: a failed write leaves an older file whole.
        const std::optional<QByteArray> bytes = EncodeCp932(text);
        QSaveFile file(path);
        const bool written = bytes && file.open(QIODevice::WriteOnly) &&
                             file.write(*bytes) == bytes->size() && file.commit();
        if (!written)
            main_.messages().show(Messages::Icon::Error, QStringLiteral("エラー"),
                                  path +
                                      QStringLiteral("\r\n\r\nファイルに保存できませんでした。"));
    }
    main_.files->ReleaseFileWindow(std::move(window));
}
