#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// How a send ended. Every send ends in exactly one of these, within a few seconds.
enum class SendOutcome {
    Sent,              // the server has taken the program
    TooSoon,           // refused: the previous program left only a moment ago
    TooLarge,          // beyond what one message may carry
    NotEncodable,      // a character that program files cannot hold
    NoAcknowledgement, // sent, but the server never said it took it
    NoServer,          // not connected to the server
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
    // Whether a server is named at all (given to the client or in the settings).
    virtual bool hasServer() const { return false; }
    // Whether the client is connected to the server now.
    virtual bool isConnected() const { return false; }

signals:
    // The connection came up or went away.
    void connectionChanged();
    void Message(int number, const QString& description);
    void DataArrival(const QString& userName, const QString& comment, const QStringList& data);
    void SendFinished(SendOutcome outcome);
};
