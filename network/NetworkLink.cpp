#include "network/NetworkLink.h"
#include "ZekoVersion.h"
#include "files/FileOperations.h"
#include "interpreter/Session.h"
#include "model/LineGrammar.h"
#include "model/ProgramFile.h"
#include "model/ProgramStore.h"
#include "network/NetworkHost.h"
#include "network/net/ClassProtocol.h"
#include "network/net/NetworkClient.h"
#include "panel/PanelModel.h"
#include "panel/Program.h"
#include "platform/core/FileError.h"
#include "platform/core/Messages.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
constexpr int NetworkButton = 2; // F3 "ﾈｯﾄﾜｰｸ" on the second page
} // namespace

NetworkLink::NetworkLink(PanelModel& panel, Program& program, FileOperations& files,
                         Messages& messages, NetworkHost& host)
    : panel_(panel), program_(program), files_(files), messages_(messages), host_(host) {}

void NetworkLink::connectClient(NetworkClient* client) {
    if (client_)
        disconnect(client_, nullptr, this, nullptr);
    client_ = client;
    skippedShown_ = 0;
    if (client) {
        connect(client, &NetworkClient::Message, this, &NetworkLink::zekonet_Message);
        connect(client, &NetworkClient::DataArrival, this, &NetworkLink::zekonet_DataArrival);
        connect(client, &NetworkClient::SendFinished, this, &NetworkLink::zekonet_SendFinished);
        connect(client, &NetworkClient::SentFromOutbox, this, &NetworkLink::zekonet_SentFromOutbox);
        connect(client, &NetworkClient::connectionChanged, this, &NetworkLink::updateNetworkState);
        connect(client, &NetworkClient::deliveryChanged, this, &NetworkLink::updateDelivery);
    }
    updateNetworkState();
    updateDelivery();
}

void NetworkLink::updateDelivery() {
    panel_.setUndelivered(client_ ? client_->undelivered() : 0);
    const QStringList skipped = client_ ? client_->outboxSkipped() : QStringList();
    if (skipped.size() > skippedShown_)
        panel_.showReason(SkippedText(skipped));
    skippedShown_ = int(skipped.size());
}

QString NetworkLink::SkippedText(const QStringList& skipped) {
    const QString first = skipped.value(0);
    const qsizetype colon = first.indexOf(QStringLiteral(": "));
    QString text = QStringLiteral("送信待ちの %1 は送れません（%2）")
                       .arg(first.left(colon), first.mid(colon + 2));
    if (skipped.size() > 1)
        text += QStringLiteral("ほか %1 件").arg(skipped.size() - 1);
    return text;
}

// Not connected: the server's answer to the login, when there was one, says why.
PanelModel::NetworkState NetworkLink::RefusedState(LoginRefusal refusal) {
    switch (refusal) {
    case LoginRefusal::WrongPassword:
        return PanelModel::NetworkState::WrongPassword;
    case LoginRefusal::NotThisClass:
        return PanelModel::NetworkState::NotThisClass;
    case LoginRefusal::WrongPupilPassword:
        return PanelModel::NetworkState::WrongPupilPassword;
    case LoginRefusal::None:
        break;
    }
    return PanelModel::NetworkState::NotConnected;
}

PanelModel::NetworkState NetworkLink::currentNetworkState() const {
    using State = PanelModel::NetworkState;
    if (!client_ || !client_->hasServer())
        return State::Hidden;
    // Connected or refused, the server has said it serves other classes.
    if (!client_->classesServedInstead().isEmpty())
        return State::WrongClass;
    if (!client_->isConnected())
        return RefusedState(client_->refusal());
    return panel_.session().NetworkAvailable ? State::Open : State::Closed;
}

void NetworkLink::updateNetworkState() {
    const PanelModel::NetworkState state = currentNetworkState();
    if (state != PanelModel::NetworkState::WrongClass)
        panel_.setNetworkState(state);
    // A wrong class is said in full on the strip as soon as it is known; the label keeps it
    // short.
    else if (panel_.setNetworkState(state, client_->classNumber(), client_->classesServedInstead()))
        panel_.showNetworkReason(panel_.wrongClassText());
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
    case PanelModel::NetworkState::WrongPupilPassword:
        return QStringLiteral("パスワードが違います（出席番号とパスワードを確かめて、"
                              "オプションの「ほかの人に代わる...」で入れ直してください）。");
    case PanelModel::NetworkState::WrongClass:
        return QStringLiteral("サーバは別のクラスのものです。");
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
    Messages& messages = messages_;
    const ProgramStore& store = program_.store();
    if (store.isEmpty())
        messages.show(Messages::Icon::Error, QString(),
                      QStringLiteral("プログラムを記入してください。"));
    // Closed for sending: the box says so with the cause, and the strip keeps the cause
    // until the network's state changes.
    else if (!panel_.session().NetworkAvailable) {
        const PanelModel::NetworkState state = currentNetworkState();
        const QString cause = state == PanelModel::NetworkState::WrongClass
                                  ? panel_.wrongClassText()
                                  : UnavailableReason(state);
        panel_.showNetworkReason(cause);
        messages.show(Messages::Icon::Error, QString(),
                      QStringLiteral("現在ネットワークは使用できません。") + CrLf + cause);
    }
    // A my-command lives in a file of this class only, so it cannot travel.
    else if (ProgramText(store).contains(MyCommandWord))
        messages.show(Messages::Icon::Error, QString(),
                      QStringLiteral("マイ命令は、ネットワークでは送信できません。"));
    else if (client_) {
        panel_.showNetworkReason(SendingText());
        client_->SendProgram(store.entries());
    }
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
        // What the strip said of a send belongs to the server that has gone.
        panel_.clearNetworkReason();
        host_.notice(QStringLiteral("サーバが終了しました。"));
        break;
    default:
        break;
    }
}

// The pupil is told only now, in the message strip: the program stays in the editor whatever
// happened to it. A send that did not go beeps as well. The line goes when the network's state
// changes or the server ends: it tells of a connection that is no more.
void NetworkLink::zekonet_SendFinished(SendOutcome outcome) {
    if (outcome != SendOutcome::Sent)
        messages_.beep();
    panel_.showNetworkReason(SendOutcomeText(outcome).replace(CrLf, QString()));
}

void NetworkLink::zekonet_SentFromOutbox(int lines, const QDateTime& handedIn) {
    panel_.showNetworkReason(QStringLiteral("送信しました（%1 行、%2 に作ったプログラム）")
                                 .arg(lines)
                                 .arg(handedIn.toLocalTime().toString(QStringLiteral("HH:mm"))));
}

QString NetworkLink::SendingText() {
    return QStringLiteral("送信しています。先生のパソコンの受け取りを待っています…");
}

// Arrivals run nested inside the open dialog's (or save window's) event loop; they never
// stack a second dialog on the pupil. Nor do they stop or hold up a run: the teacher's wait for
// its end. A classmate's program never interrupts: the notice counts it.
void NetworkLink::zekonet_DataArrival(const QString& userName, const QString& comment,
                                      const QStringList& data, bool fromTeacher) {
    Received program{userName, comment, data, fromTeacher};
    if (!fromTeacher) {
        fromClassmates_.push_back(std::move(program));
        panel_.setReceivedWaiting(int(fromClassmates_.size()));
        return;
    }
    fromTeacher_.push_back(std::move(program));
    if (answering_)
        return;
    if (runGoingOn()) {
        panel_.showReason(WaitingText());
        return;
    }
    answerInTurn(nullptr);
}

QString NetworkLink::WaitingText() {
    return QStringLiteral("プログラムが届きました。実行が終わったら、どうするか聞きます。");
}

bool NetworkLink::runGoingOn() const {
    return panel_.runActive() || !panel_.runMenuShown();
}

void NetworkLink::RunEnded() {
    if (fromTeacher_.empty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (answering_ || runGoingOn() || fromTeacher_.empty())
                return;
            // The announcement has done its work once the question comes.
            if (panel_.reason() == WaitingText())
                panel_.clearReason();
            answerInTurn(nullptr);
        },
        Qt::QueuedConnection);
}

void NetworkLink::OpenReceived() {
    if (answering_ || fromClassmates_.empty())
        return;
    // Showing it would stop the run; the notice stays until the run is over.
    if (runGoingOn()) {
        messages_.beep();
        panel_.showReason(QStringLiteral("届いたプログラムは、実行が終わってから開いてください。"));
        return;
    }
    const Received program = std::move(fromClassmates_.front());
    fromClassmates_.pop_front();
    panel_.setReceivedWaiting(int(fromClassmates_.size()));
    answerInTurn(&program);
}

void NetworkLink::OpenWaiting() {
    const QList<WaitingProgram> waiting =
        client_ ? client_->waitingPrograms() : QList<WaitingProgram>();
    if (waiting.isEmpty()) {
        panel_.showReason(QStringLiteral("送信を待っているプログラムはありません。"));
        return;
    }
    if (runGoingOn()) {
        messages_.beep();
        return;
    }
    QStringList items;
    for (const WaitingProgram& w : waiting)
        items.append(QStringLiteral("%1 に作ったプログラム（%2 行）")
                         .arg(w.handedIn.toLocalTime().toString(QStringLiteral("HH:mm")))
                         .arg(w.lines));
    const int chosen = host_.askWaitingProgram(items);
    if (chosen < 0 || chosen >= waiting.size())
        return;
    // Read only now: its file may have changed, or its receipt come, since the list was made.
    const qsizetype skippedBefore = client_->outboxSkipped().size();
    const auto lines = client_->waitingProgram(waiting.at(chosen).handIn);
    if (!lines) {
        messages_.beep();
        const QStringList skipped = client_->outboxSkipped();
        panel_.showReason(skipped.size() > skippedBefore
                              ? SkippedText(skipped.mid(skippedBefore))
                              : QStringLiteral("そのプログラムは先生に届きました。"));
        return;
    }
    showReceived(*lines);
}

void NetworkLink::answerInTurn(const Received* first) {
    answering_ = true;
    if (first)
        answer(*first);
    while (!fromTeacher_.empty()) {
        const Received next = std::move(fromTeacher_.front());
        fromTeacher_.pop_front();
        answer(next);
    }
    answering_ = false;
}

QString NetworkLink::ReceivedPrompt(const QString& userName, const QString& comment,
                                    bool fromTeacher) {
    const QString from = fromTeacher
                             ? QStringLiteral("先生から、プログラムが届きました。")
                             : userName + QStringLiteral(" さんより、ファイルを受信しました。");
    return from + CrLf + QStringLiteral("コメント: ") + comment;
}

void NetworkLink::answer(const Received& program) {
    const ReceivedAnswer answer = host_.askReceivedProgram(
        ReceivedPrompt(program.userName, program.comment, program.fromTeacher));
    if (answer == ReceivedAnswer::Show)
        showReceived(program.data);
    else
        saveReceived(program.data);
}

// Never during a run: the program waits for the run's end.
void NetworkLink::showReceived(const QStringList& data) {
    program_.edit([&data](ProgramStore& store) { store.setEntries(data); });
    panel_.setFileNameLabel(QString());
}

void NetworkLink::saveReceived(const QStringList& data) {
    // A file window that another operation has open gives way; that operation then finds
    // its window closed without a choice.
    files_.CloseOpenFileWindow();
    const FileChoice choice = files_.AskFileName(FileQuestion::Save, QString());
    if (!choice.name.isEmpty()) {
        // The received text keeps the blank line that ends it on the wire.
        if (!WriteProgramText(choice.path(), ProgramText(data) + CrLf))
            ShowFileError(messages_, choice.path(),
                          QStringLiteral("ファイルに保存できませんでした。"));
    }
}
