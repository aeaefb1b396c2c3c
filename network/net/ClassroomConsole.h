#pragma once
#include "network/net/ClassProtocol.h"
#include "network/net/MqttSession.h"
#include "network/net/ProgramArchive.h"
#include "network/net/Roster.h"
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

// The teacher's classroom console: it runs the class server's side of the protocol on the
// broker. It announces the server (220, 999 as its will and on a clean end), opens and
// closes the network (620, 621), relays the pupils' programs to the class, keeps a file of
// each, and sends program files to the class. Commands come as typed lines. While the network
// is closed (also at the start, before the teacher opens it), a hand-in is refused: the pupil
// gets a refusal in place of a receipt, and the teacher a line.
class ClassroomConsole : public QObject {
    Q_OBJECT
public:
    struct Options {
        int classNumber = 0;
        QString host = QStringLiteral("127.0.0.1");
        int port = 1883;
        QString user;
        QByteArray password;
        QString folder;      // where received programs are kept
        QString description; // the 220 text; a default naming the class when empty
        QString senderName;  // the "from" of programs sent with the send command
        bool relay = true;
        // At most this many programs per pupil connection and minute (limitMs) are taken; the
        // rest are dropped. The server's announcement names the limit, so that the pupils'
        // outboxes keep to it.
        int programsPerMinute = ClassProtocol::DefaultHandInLimit.handIns;
        int limitMs = ClassProtocol::DefaultHandInLimit.ms;
        // The broker keeps the console's session under this id while it is away; empty
        // gives the class's own, "zeko-console-NN-" (or the kind's name in place of
        // "console") and a random part kept in the settings.
        QString clientId;
        QString kind = QStringLiteral("console"); // "window" for the class server window
        // After each connection the class is asked who is there; a pupil the broker still
        // lists but who has not answered within this time is gone (left while the broker
        // was down, so its leaving was never told) and is taken off the list.
        int rollCallMs = 15000;
        // With the class's roster every pupil logs in as itself and the broker makes the
        // login the client id: rows, files, limits and sends follow the login, and a pupil is
        // shown under the roster's name. Without one, pupils share the class login and are
        // told apart by the names they send.
        std::optional<Roster> roster;
    };

    explicit ClassroomConsole(const Options& options, QObject* parent = nullptr);

    void start();

    // What the window's controls do; execute() does the same for typed commands.
    void setNetworkOpen(bool open);
    void setRelay(bool on);
    void announce(const QString& description);
    // Sends the lines to the class under the teacher's name; false (and said why) when not.
    bool sendProgram(const QStringList& lines, const QString& comment, const QString& label);
    // The same to one pupil alone, by the pupil's row key (ProgramArchive::PupilKey): to the
    // connection that stands for that pupil now, whenever it came; false (and said why) when
    // no connection does.
    bool sendProgramTo(const QString& key, const QStringList& lines, const QString& comment,
                       const QString& label);
    // The row key of a pupil connection present now ("" when it is not).
    QString keyOf(const QString& clientId) const;
    // The pupils present now by row key, with the names they are shown under.
    QHash<QString, QString> presentByKey() const;
    const std::optional<Roster>& roster() const { return options_.roster; }
    // A roster changed while the console runs: names, keys and sends follow it from now on.
    void setRoster(const std::optional<Roster>& roster) { options_.roster = roster; }
    // Carries out one typed line; false once the console has ended (quit).
    bool execute(const QString& line);
    // Tells the class the server has ended and disconnects cleanly.
    void finish();

    MqttSession& session() { return session_; }
    bool networkOpen() const { return networkOpen_; }
    bool relaying() const { return relay_; }
    QString description() const { return options_.description; }
    QString folder() const { return archive_.folder(); }
    // The pupil connections present now, by client id.
    const QHash<QString, ClassProtocol::Presence>& pupils() const { return pupils_; }
    int savedCount() const { return saved_; }
    int relayedCount() const { return relayed_; }
    static QString HelpText();
    static QString ClassName(int classNumber);

signals:
    // Every line the console prints.
    void output(const QString& line);
    // The broker refused the teacher's login; retrying cannot help.
    void loginRefused();
    void quitRequested();
    // A program handed in and kept; path is "" when it could not be written. key is the
    // pupil's row key, the same the file's name carries.
    void programReceived(const QDateTime& when, const QString& key, const QString& name,
                         const QStringList& lines, const QString& path);
    // A pupil connection came or went (the list in pupils() has changed).
    void pupilsChanged();
    void networkOpenChanged(bool open);

private:
    void say(const QString& line);
    // The name a connection is shown under: the roster's for a pupil on it.
    QString shownName(const QString& clientId, const QString& sent) const;
    bool publishProgram(const QString& topic, const QStringList& lines, const QString& comment,
                        const QString& label, const QString& to);
    QString serverName() const;
    void announceServer();
    void announceNetwork();
    void inboxMessage(const QString& topic, const QByteArray& payload, bool retained);
    bool withinLimit(const QString& clientId);
    void sendReceipt(const QString& clientId, const QString& handIn);
    void presenceMessage(const QString& topic, const QByteArray& payload, bool retained);
    void endRollCall();
    void sendFile(const QString& arguments);

    Options options_;
    MqttSession session_;
    ProgramArchive archive_;
    bool networkOpen_ = false;
    bool relay_ = true;
    bool ended_ = false;
    int saved_ = 0;
    int relayed_ = 0;
    // Programs taken per pupil connection in the current minute.
    struct Quota {
        qint64 since = 0;
        int taken = 0;
        bool told = false; // the teacher has been told of the drops of this minute
        QString name;      // the last name the connection sent under
    };
    QHash<QString, Quota> quotas_;
    QHash<QString, ClassProtocol::Presence> pupils_;
    // Pupils known only from the broker's kept presence, not yet heard in person.
    QSet<QString> unconfirmed_;
    QTimer rollCall_;
    bool toldUnreachable_ = false;
    QElapsedTimer clock_;
};
