#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// How a send ended. Every send is told one of these within a few seconds; a program that is
// Undelivered, NotKept or NetworkClosed then is told Sent once more, when the teacher's
// receipt comes after all.
enum class SendOutcome {
    Sent,          // the teacher's computer has kept the program
    TooSoon,       // refused: the previous program left only a moment ago
    TooLarge,      // beyond what one message may carry
    NotEncodable,  // a character that program files cannot hold
    Undelivered,   // no receipt yet: the program waits in the outbox and is sent again
    NoServer,      // not connected to the server
    NotKept,       // the outbox could not write it down: it is sent again only while this runs
    NetworkClosed, // the console refused it, the network being closed; it goes when it opens
};

// Why the server refused the class login, as its answer to the login says.
enum class LoginRefusal {
    None,
    WrongPassword, // "bad user name or password": the class password is not this class's
    NotThisClass,  // "not authorised": this server does not take this class's login
    // Signed in as a pupil of the roster, refused: the 出席番号 or the password is wrong.
    WrongPupilPassword,
};

// A hand-in that waits in the outbox for the teacher's receipt.
// A hand-in waiting for the teacher's receipt, as the list of them shows it; its program is
// read only when it is chosen (waitingProgram()).
struct WaitingProgram {
    QString handIn;
    int lines = 0;
    QDateTime handedIn;
};

// The text the pupil sees for an outcome.
QString SendOutcomeText(SendOutcome outcome);

// The network client the main window holds for its whole life: Connect, SendProgram, and the
// two events, raised on the window's thread.
class NetworkClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkClient() override = default;
    // Connects to the server named by the settings; the outcome is reported through Message.
    virtual void Connect() = 0;
    // The outcome is reported through SendFinished, once per call.
    virtual void SendProgram(const QStringList& lines) = 0;
    // The class the pupil chose (0: none, 1 to 15), told before Connect; a client that has no
    // use for it ignores it.
    virtual void setClassNumber(int) {}
    virtual int classNumber() const { return 0; }
    // Whether the pupil must sign in before the client can log in: a server is named, but
    // neither a pupil's sign-in nor a class password is there.
    virtual bool wantsSignIn() const { return false; }
    // Whether a server is named at all (given to the client or in the settings).
    virtual bool hasServer() const { return false; }
    // Whether the client is connected to the server now.
    virtual bool isConnected() const { return false; }
    // Why the last attempt to connect was refused; None once a connection stands.
    virtual LoginRefusal refusal() const { return LoginRefusal::None; }
    // The classes the server says it serves, when the class chosen is not among them (and its
    // own server has not been heard): the pupil chose another class than the server's. Empty
    // otherwise. Changes are told by connectionChanged.
    virtual QList<int> classesServedInstead() const { return {}; }
    // How many hand-ins wait for the teacher's receipt beyond the usual moment (also those
    // left by an earlier run).
    virtual int undelivered() const { return 0; }
    // The hand-ins of this class that wait for the teacher's receipt, oldest first.
    virtual QList<WaitingProgram> waitingPrograms() const { return {}; }
    // The program of a waiting hand-in; none when it no longer waits or cannot be read.
    virtual std::optional<QStringList> waitingProgram(const QString& /*handIn*/) {
        return std::nullopt;
    }
    // Files of the outbox that are not sent (not hand-ins, links, too large), as
    // "name: why"; deliveryChanged() tells when more are found.
    virtual QStringList outboxSkipped() const { return {}; }

signals:
    // The connection came up or went away, or the server refused the login.
    void connectionChanged();
    // undelivered() has changed.
    void deliveryChanged();
    void Message(int number, const QString& description);
    // fromTeacher: the teacher's own send (only the teacher's login writes the class's
    // programs, and a relayed pupil's program carries that pupil's connection).
    void DataArrival(const QString& userName, const QString& comment, const QStringList& data,
                     bool fromTeacher = false);
    void SendFinished(SendOutcome outcome);
    // Follows SendFinished(Sent) when the receipt is for a hand-in that had waited in the
    // outbox (told Undelivered, or left there by an earlier run of the program): its lines
    // and the moment it was handed in, so that the pupil can tell which program went.
    void SentFromOutbox(int lines, const QDateTime& handedIn);
};
