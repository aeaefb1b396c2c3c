#pragma once
#include "network/net/MqttSession.h"
#include "network/net/NetworkClient.h"
#include "network/net/NetworkSettings.h"
#include "network/net/Outbox.h"
#include <QElapsedTimer>
#include <QSet>
#include <memory>
#include <optional>

// The pupil's side of the classroom network over MQTT. It logs in with its class's login,
// listens to the server, network and programs topics of its class (and to every class's server
// state, to tell a pupil who chose another class which one the server serves) and hands programs in
// on its own inbox topic, where the classroom console picks them up. A hand-in counts as sent only
// once the console's receipt comes back on the pupil's own receipts topic; until then it waits in
// the outbox and goes again whenever the server's state is heard (after every reconnection, and
// every live announcement of the server), as fast as the server's limit per pupil lets it (the
// server names its limit in its announcement). A hand-in the console refused because the teacher
// closed the network waits until the network opens again. Retained states seen again after a
// reconnection are not reported twice.
class MqttNetworkClient : public NetworkClient {
    Q_OBJECT
public:
    explicit MqttNetworkClient(QObject* parent = nullptr);

    // Reads "network"/"ip_address", "network"/"port" and "network"/"class_password" of the
    // settings unless setServer and setClassPassword gave them, then connects in the
    // background.
    void Connect() override;
    // Hands the lines in with an empty comment; SendFinished tells how it went: Sent once the
    // receipt is in, NotKept at once when the outbox could not write it down, Undelivered when
    // the receipt has not come within the receipt timeout, NetworkClosed when the console
    // refused it (and Sent later, when the receipt comes after all).
    void SendProgram(const QStringList& lines) override;

    // 0 for "クラスなし", 1 to 15 for the classes.
    void setClassNumber(int classNumber) override;
    int classNumber() const override { return classNumber_; }
    bool wantsSignIn() const override;
    void setServer(const QString& host, int port);
    void setClassPassword(const QByteArray& password) { password_ = password; }
    void setUserName(const QString& name) { userName_ = name; }
    // The pupil's own sign-in for a class with a roster, in place of the one kept in the
    // account's settings (tests; the sign-in dialog saves its own and connects again).
    void setSignIn(const std::optional<PupilSignIn>& signIn) { signIn_ = signIn; }
    // The login the last Connect used: the pupil's own with a sign-in, else the class's.
    QString login() const { return login_; }
    QString userName() const;
    QString clientId() const { return session_.clientId(); }

    // A pupil sends at most one program in this time (3 s); tests shorten it.
    void setSendInterval(int ms) { sendIntervalMs_ = ms; }
    // A hand-in without a receipt after this time (4 s) is told Undelivered.
    void setReceiptTimeout(int ms) { receiptTimeoutMs_ = ms; }
    // Where waiting hand-ins are kept (in memory only until a folder is set; the main window
    // sets Outbox::DefaultFolder()); hand-ins left there by an earlier run are taken up.
    void setOutboxFolder(const QString& folder);
    const Outbox& outbox() const { return outbox_; }

    bool hasServer() const override;
    bool isConnected() const override { return session_.isConnected(); }
    LoginRefusal refusal() const override { return refusal_; }
    QList<int> classesServedInstead() const override;
    int undelivered() const override { return int(overdue_.size()); }
    // The server's limit on this pupil's hand-ins, as it last named it, else the console's
    // default.
    ClassProtocol::HandInLimit handInLimit() const { return limit_; }
    QList<WaitingProgram> waitingPrograms() const override;
    std::optional<QStringList> waitingProgram(const QString& handIn) override;
    QStringList outboxSkipped() const override { return outbox_.skipped(); }
    // For tests and the benchmark: the delays between attempts, and the underlying link.
    MqttSession& session() { return session_; }

private:
    // Present while connected: retained, so that a console started later sees it too, and
    // cleared by the will when the connection goes.
    void announcePresence();
    void subscribe();
    void received(const QString& topic, const QByteArray& payload, bool retained);
    void receiptArrived(const QByteArray& payload);
    void refused(int code);
    // The server's word which classes it serves, from this connection or a look.
    void servedMessage(int classNumber, const QByteArray& payload);
    // Refused under the class chosen: the class the school's settings file proposes, with the
    // password this pupil has, may learn which classes the server serves. Once per Connect.
    void lookForServedClasses();
    void stopLook();
    // Nothing is told of other classes for a moment after a connection (or a look) starts, so
    // that the class's own state has come when a class is said to be wrong.
    void settleServed();
    // Takes this client id for the connection and its topics (a signed-in pupil's login, or
    // this run's random id under a class login).
    void useIdentity(const QString& id);
    void finish(SendOutcome outcome);
    void publishHandIn(ClassProtocol::Program program);
    // The class's hand-ins waiting for a receipt that this login may send again.
    QList<Outbox::Entry> waiting() const;
    // Queues every waiting hand-in of the class to go again.
    void resendWaiting();
    // Sends what is queued while the server's limit leaves room, and sets the timer for the
    // moment it leaves room again.
    void resendNext();
    // Whether one more hand-in now stays within the server's limit.
    bool withinLimit();
    void refusalArrived(const QByteArray& payload);
    void setOverdue(const QString& handIn, bool overdue);
    // Every waiting hand-in of the class counts as overdue: none has its receipt yet.
    void markWaitingOverdue();

    MqttSession session_;
    int classNumber_ = 0;
    std::optional<std::pair<QString, int>> server_;
    std::optional<QByteArray> password_;
    QString userName_;
    QString randomId_;
    std::optional<PupilSignIn> signIn_;
    QString login_;
    // What this client last reported, so that retained copies are not reported again.
    std::optional<QString> serverText_; // the 220 text; empty optional before any 220
    bool serverEnded_ = false;
    int networkCode_ = 0;
    LoginRefusal refusal_ = LoginRefusal::None;
    QSet<int> served_; // the classes the server says it serves now
    std::unique_ptr<MqttSession> look_;
    bool looked_ = false;
    QTimer servedSettle_;
    Outbox outbox_;
    // Hand-ins told Undelivered, or found in the outbox at the start, by id.
    QSet<QString> overdue_;
    // Hand-ins still to go, by id, oldest first, paced so that the console's limit does not
    // drop them: at most limit_.handIns in any limit_.ms and a little more.
    QStringList resend_;
    QTimer resendTimer_;
    ClassProtocol::HandInLimit limit_ = ClassProtocol::DefaultHandInLimit;
    QList<qint64> sentAt_; // by clock_, the hand-ins sent within the limit's time
    QElapsedTimer clock_;
    // Refused while the network was closed: they wait for it to open.
    QSet<QString> held_;
    QElapsedTimer lastSend_;
    int sendIntervalMs_ = 3000;
    int receiptTimeoutMs_ = 4000;
};
