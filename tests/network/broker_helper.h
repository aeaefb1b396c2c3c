#pragma once
#include "network/net/Roster.h"
#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class ClassroomConsole;
class MqttSession;

// A real Mosquitto broker on a free loopback port for the tests and the benchmark. It is
// set up like a classroom's, through config/broker/zeko-broker.sh: the shipped
// configuration and access list, a teacher login and the logins of classes 0 to 15 with
// fresh random passwords, everything inside a temporary folder. The broker is killed with
// the fixture.
class TestBroker {
public:
    TestBroker();
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    // Before the first start: a roster for the class, made through the broker script's roster
    // command by the class server program given; the pupils then log in as themselves.
    void setRoster(int classNumber, const QByteArray& csv, const QString& classroomProgram);
    // The roster's passwords by login, as the cards list them.
    QHash<QString, QByteArray> pupilPasswords() const { return pupilPasswords_; }
    // The teacher's own socket, where no client id is forced.
    QString teacherSocket() const { return dir_.filePath(QStringLiteral("state/teacher.sock")); }
    // Runs the broker script with these arguments; its output in *output.
    bool runScript(const QStringList& arguments, QByteArray* output);

    // Starts the broker and waits until its port answers; a restart keeps the port.
    bool start();
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString teacher() const { return QStringLiteral("teacher"); }
    QByteArray password() const { return password_; }
    QString passwordFile() const { return dir_.filePath(QStringLiteral("teacher.pw")); }
    // The password of every class login ("class00" to "class15").
    QByteArray classPassword() const { return classPassword_; }
    QString folder() const { return dir_.path(); }
    // What went wrong in start, with the broker's own output.
    QString error() const { return error_; }
    QString log() const;

private:
    bool prepare();

    QTemporaryDir dir_;
    QProcess process_;
    QByteArray password_;
    QByteArray classPassword_;
    QString config_;
    int port_ = 0;
    QString error_;
    int rosterClass_ = -1;
    QByteArray rosterCsv_;
    QString classroomProgram_;
    QHash<QString, QByteArray> pupilPasswords_;
};

// A classroom console logged in to the broker as the teacher, keeping its files in folder,
// retrying quickly; it has connected unless a warning said otherwise. With open, its network
// is open from the start, before anything handed in meanwhile reaches it. With a roster it
// comes through the teacher's own socket, as the class server window does, and knows the
// roster.
std::unique_ptr<ClassroomConsole> StartConsole(const TestBroker& broker, const QString& folder,
                                               int classNumber, const QString& description,
                                               int programsPerMinute = 6, int rollCallMs = 15000,
                                               bool open = false,
                                               const std::optional<Roster>& roster = {});

// A bare connection, connected unless a warning said otherwise: the teacher's login for
// classNumber -1, else that class's pupil login; clientId "" for a random one.
std::unique_ptr<MqttSession> StartSession(const TestBroker& broker, int classNumber,
                                          const QString& clientId = {});

// Resident memory of a process in KiB, from /proc; -1 when it cannot be read.
long ResidentKiB(qint64 pid);
