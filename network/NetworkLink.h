#pragma once
#include "panel/PanelModel.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>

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
    // "送信しました（11 行、01:41 に作ったプログラム）": a program that waited in the outbox
    // went, named so that the pupil knows which.
    void zekonet_SentFromOutbox(int lines, const QDateTime& handedIn);
    // What the strip says from the moment a program leaves until its outcome is known.
    static QString SendingText();

    // Routes the client's events to the handlers above and sends through it; none until the
    // window has a client, or once it has gone.
    void connectClient(NetworkClient* client);

    // The caption of the main window without a server text.
    static QString BaseCaption();

    // Brings the panel's network label up to date with the client and the teacher's 620/621.
    void updateNetworkState();
    // Brings the label's mark for hand-ins without the teacher's receipt up to date.
    void updateDelivery();
    // What the strip says of files in the outbox that are not sent ("name: why" each): the
    // first by name, and how many more.
    static QString SkippedText(const QStringList& skipped);
    // Why a program cannot be sent in this state ("" when it can).
    static QString UnavailableReason(PanelModel::NetworkState state);

    // A run has ended: a program of the teacher's that came during it is asked about now, once
    // the run's own calls have returned.
    void RunEnded();
    // The pupil opens the notice of classmates' programs: the oldest waiting one is asked about.
    void OpenReceived();
    // The pupil picks one of the programs that wait in the outbox; it is shown in the editor
    // (undoable), as a received program is.
    void OpenWaiting();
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
    // Asks about first (a classmate's program the pupil opened, if any), then about every
    // program of the teacher's that waits, one question at a time.
    void answerInTurn(const Received* first);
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
    // One received program is dealt with at a time, and each is asked about once. The
    // teacher's are asked at once (after the open question, or after a run) and before any
    // classmate's; a classmate's waits in the notice until the pupil opens it.
    bool answering_ = false;
    // How many skipped files of the outbox the strip has told of.
    int skippedShown_ = 0;
    std::deque<Received> fromTeacher_;
    std::deque<Received> fromClassmates_;
};
