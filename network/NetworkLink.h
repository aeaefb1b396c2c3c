#pragma once
#include "panel/PanelModel.h"
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class FileOperations;
class Messages;
class NetworkClient;
class NetworkHost;
class Program;
enum class SendOutcome;
enum class LoginRefusal;

// Sending the program to the class and handling what the network client reports.
class NetworkLink : public QObject {
    Q_OBJECT
public:
    NetworkLink(PanelModel& panel, Program& program, FileOperations& files, Messages& messages,
                NetworkHost& host);

    // Code 12: sends the program unless it is empty, the network is closed or it calls a
    // my-command; button 2 is idle again afterwards.
    void SendOverNetwork();
    void zekonet_Message(int number, const QString& description);
    // fromTeacher: sent by the teacher's own login, whatever the name it carries.
    void zekonet_DataArrival(const QString& userName, const QString& comment,
                             const QStringList& data, bool fromTeacher = false);

    // "送信しました。" once the server has taken the program, else why it was not sent.
    void zekonet_SendFinished(SendOutcome outcome);

    // Routes the client's events to the handlers above and sends through it; none until the
    // window has a client, or once it has gone.
    void connectClient(NetworkClient* client);

    // The caption of the main window without a server text.
    static QString BaseCaption();

    // Brings the panel's network label up to date with the client and the teacher's 620/621.
    void updateNetworkState();
    // Brings the label's mark for hand-ins without the teacher's receipt up to date.
    void updateDelivery();
    // Why a program cannot be sent in this state ("" when it can).
    static QString UnavailableReason(PanelModel::NetworkState state);

    // A run has ended: a program that came during it is asked about now, once the run's own
    // calls have returned.
    void RunEnded();
    // The received-program dialog's question.
    static QString ReceivedPrompt(const QString& userName, const QString& comment,
                                  bool fromTeacher);

private:
    struct Received {
        QString userName;
        QString comment;
        QStringList data;
        bool fromTeacher = false;
    };
    PanelModel::NetworkState currentNetworkState() const;
    // A run is on: the question would stop it, so the program waits.
    bool runGoingOn() const;
    // What the strip says while a program waits for the run's end.
    static QString WaitingText();
    void answerAll(std::optional<Received> next);
    static PanelModel::NetworkState RefusedState(LoginRefusal refusal);
    void answer(const Received& program);
    void showReceived(const QStringList& data);
    void saveReceived(const QStringList& data);

    PanelModel& panel_;
    Program& program_;
    FileOperations& files_;
    Messages& messages_;
    NetworkHost& host_;
    NetworkClient* client_ = nullptr;
    // One received program is dealt with at a time; of those that come meanwhile (or during
    // a run) only the newest waits, and its dialog counts the others.
    bool answering_ = false;
    bool asking_ = false; // the received-program question is open
    std::optional<Received> waiting_;
    int meanwhile_ = 0;
};
