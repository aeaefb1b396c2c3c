#include "network/NetworkLink.h"
#include "files/FileOperations.h"
#include "interpreter/Interpreter.h"
#include "interpreter/Session.h"
#include "model/LineGrammar.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "network/NetworkHost.h"
#include "network/frmMessage.h"
#include "network/net/ClassProtocol.h"
#include "network/net/NetworkClient.h"
#include "panel/PanelModel.h"
#include "platform/FileWindow.h"
#include "platform/core/Messages.h"
#include "shell/Version.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
constexpr int NetworkButton = 2; // F3 "ﾈｯﾄﾜｰｸ" on the second page
} // namespace

NetworkLink::NetworkLink(PanelModel& panel, ProgramStore& store, FileOperations& files,
                         NetworkHost& host)
    : panel_(panel), store_(store), files_(files), host_(host) {}

void NetworkLink::connectClient(NetworkClient& client) {
    connect(&client, &NetworkClient::Message, this, &NetworkLink::zekonet_Message);
    connect(&client, &NetworkClient::DataArrival, this, &NetworkLink::zekonet_DataArrival);
    connect(&client, &NetworkClient::SendFinished, this, &NetworkLink::zekonet_SendFinished);
    connect(&client, &NetworkClient::connectionChanged, this, &NetworkLink::updateNetworkState);
    connect(&client, &NetworkClient::deliveryChanged, this, &NetworkLink::updateDelivery);
    updateNetworkState();
    updateDelivery();
}

void NetworkLink::updateDelivery() {
    const NetworkClient* client = host_.client();
    panel_.setUndelivered(client && client->undelivered() > 0);
}

// Not connected: the server's answer to the login, when there was one, says why.
PanelModel::NetworkState NetworkLink::RefusedState(LoginRefusal refusal) {
    switch (refusal) {
    case LoginRefusal::WrongPassword:
        return PanelModel::NetworkState::WrongPassword;
    case LoginRefusal::NotThisClass:
        return PanelModel::NetworkState::NotThisClass;
    case LoginRefusal::None:
        break;
    }
    return PanelModel::NetworkState::NotConnected;
}

PanelModel::NetworkState NetworkLink::currentNetworkState() const {
    using State = PanelModel::NetworkState;
    const NetworkClient* client = host_.client();
    if (!client || !client->hasServer())
        return State::Hidden;
    if (!client->isConnected())
        return RefusedState(client->refusal());
    return panel_.session().NetworkAvailable ? State::Open : State::Closed;
}

void NetworkLink::updateNetworkState() {
    panel_.setNetworkState(currentNetworkState());
}

QString NetworkLink::UnavailableReason(PanelModel::NetworkState state) {
    switch (state) {
    case PanelModel::NetworkState::Hidden:
        return QStringLiteral("ネットワークのサーバが設定されていません。");
    case PanelModel::NetworkState::NotConnected:
        return QStringLiteral("サーバにつながっていません。");
    case PanelModel::NetworkState::WrongPassword:
        return QStringLiteral("クラスのパスワードが違います。");
    case PanelModel::NetworkState::NotThisClass:
        return QStringLiteral("このクラスのサーバではありません。");
    case PanelModel::NetworkState::Closed:
        return QStringLiteral("先生がネットワークを閉じています。");
    case PanelModel::NetworkState::Open:
        break;
    }
    return QString();
}

QString NetworkLink::BaseCaption() {
    return QStringLiteral("ゼコ君 for Windows 95/98 Version %1.%2 ")
        .arg(ZekoMajorVersion)
        .arg(ZekoMinorVersion);
}

void NetworkLink::SendOverNetwork() {
    Messages& messages = host_.messages();
    if (store_.isEmpty())
        messages.show(Messages::Icon::Error, QString(),
                      QStringLiteral("プログラムを記入してください。"));
    // Closed for sending: the message strip says which of the three causes it is.
    else if (!panel_.session().NetworkAvailable) {
        messages.beep();
        panel_.showReason(UnavailableReason(currentNetworkState()));
    }
    // A my-command lives in a file of this class only, so it cannot travel.
    else if (ProgramText(store_).contains(MyCommandWord))
        messages.show(Messages::Icon::Error, QString(),
                      QStringLiteral("マイ命令は、ネットワークでは送信できません。"));
    else if (NetworkClient* client = host_.client())
        client->SendProgram(store_.entries());
    panel_.setIdle(NetworkButton);
}

void NetworkLink::zekonet_Message(int number, const QString& description) {
    switch (number) {
    case ClassProtocol::ServerRunning:
        host_.setCaption(BaseCaption() + QStringLiteral(" - ") + description);
        break;
    case ClassProtocol::NetworkOpen:
        panel_.session().NetworkAvailable = true;
        updateNetworkState();
        break;
    case ClassProtocol::NetworkClosed:
        panel_.session().NetworkAvailable = false;
        updateNetworkState();
        break;
    case ClassProtocol::ServerEnded:
        // The server has gone, but whether the network may be used is left as it was.
        host_.setCaption(BaseCaption());
        host_.messages().show(Messages::Icon::Information, QString(),
                              QStringLiteral("サーバが終了しました。"));
        break;
    default:
        break;
    }
}

// The pupil is told only now, in the message strip: the program stays in the editor whatever
// happened to it. A send that did not go beeps as well.
void NetworkLink::zekonet_SendFinished(SendOutcome outcome) {
    if (outcome != SendOutcome::Sent)
        host_.messages().beep();
    panel_.showReason(SendOutcomeText(outcome).replace(CrLf, QString()));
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
        frmMessage dialog(host_.messages(), host_.window());
        dialog_ = &dialog;
        answer = dialog.Message(prompt, host_.window());
        dialog_ = nullptr;
    }
    if (answer == 0)
        showReceived(program.data);
    else
        saveReceived(program.data);
}

void NetworkLink::showReceived(const QStringList& data) {
    // Stopped as the stop command does; the run ends at its next check, after this returns.
    if (panel_.runActive()) {
        panel_.setRunActive(false);
        panel_.ResetPanel(true);
    }
    Interpreter& interpreter = host_.interpreter();
    // The program the pupil was editing, for the undo: during a my-command it is set aside.
    const QStringList before = panel_.myCommandMode() ? interpreter.SavedStore : store_.entries();
    store_.setEntries(data);
    panel_.setFileNameLabel(QString());
    panel_.noteChange(before, data);
    // During a my-command the program being edited is the caller, set aside to be put back
    // when the my-command ends: the received program takes its place there too, or it would
    // vanish under the old one.
    if (panel_.myCommandMode()) {
        interpreter.SavedStore = store_.entries();
        interpreter.SavedView = store_.entries();
    }
    interpreter.ChangListBox();
}

void NetworkLink::saveReceived(const QStringList& data) {
    // A file window that another operation has open gives way; that operation then finds
    // its window closed without a choice.
    files_.CloseOpenFileWindow();
    std::unique_ptr<FileWindow> window = files_.OpenFileWindow();
    window->setFileName(QString());
    window->ShowSave();
    const QString name = window->FileName();
    if (!name.isEmpty()) {
        const QString path = window->Folder() + name;
        // The received text keeps the blank line that ends it on the wire.
        if (!WriteProgramText(path, ProgramText(data) + CrLf))
            host_.messages().show(Messages::Icon::Error, QStringLiteral("エラー"),
                                  path +
                                      QStringLiteral("\r\n\r\nファイルに保存できませんでした。"));
    }
    files_.ReleaseFileWindow(std::move(window));
}
