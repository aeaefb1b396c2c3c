#pragma once
#include "network/net/Roster.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The class server's private folder, as config/broker/zeko-broker.sh keeps it: the password
// file (hashes made by mosquitto_passwd), the teacher's name, the access list and the broker
// configuration, written from the templates shipped with the broker script. The window and
// the script share the folder, so either may set the class server up.
class BrokerSetup {
public:
    // $ZEKO_BROKER_DIR, else the per-user data folder's "zeko-broker".
    static QString DefaultFolder();
    explicit BrokerSetup(const QString& folder = DefaultFolder()) : folder_(folder) {}

    QString folder() const { return folder_; }
    // The teacher's login name; "" before the first use.
    QString teacher() const;
    bool hasClassLogin(int classNumber) const;

    // Sets the login's password (stored only as a hash); false with *error set when not.
    bool setTeacher(const QString& user, const QByteArray& password, QString* error);
    bool setClassLogin(int classNumber, const QByteArray& password, QString* error);

    // The class's roster, kept beside the password file ("roster03.csv", no passwords in it).
    std::optional<Roster> roster(int classNumber) const;
    bool hasRoster(int classNumber) const { return roster(classNumber).has_value(); }
    // Makes the roster the class's: a login for each of its pupils, the logins of pupils no
    // longer on it gone, and the class login gone (a roster replaces it). The pupils named in
    // fresh get new passwords, returned in *passwords by login; the others keep theirs.
    // Nothing is changed when it fails.
    bool setRoster(const Roster& roster, const QStringList& fresh,
                   QHash<QString, QByteArray>* passwords, QString* error);

    // Writes the access list and the configuration for this port and address; the path of
    // the configuration, or "" with *error set. The pupils' listener takes at most as many
    // connections as leave room below this process's open-file limit, which the broker
    // inherits.
    // Serving a class with a roster, the broker makes each pupil's login its client id on the
    // pupils' listener and names their topics by it; a class login (which every computer of a
    // class shares) needs the client id of each connection instead. classNumber -1 (the
    // terminal form, serving every class) takes the first whenever any roster exists.
    QString writeConfig(int port, const QString& address, QString* error, int classNumber = -1);
    // mosquitto on the PATH, else in /usr/sbin, where Debian puts it and where a teacher's
    // own PATH does not look.
    static QString BrokerProgram();
    // The teacher's own listener: a socket in the private folder (MQTT port 0).
    QString teacherSocket() const { return path("teacher.sock"); }

private:
    bool updateLogins(const QStringList& drop, const QHash<QString, QByteArray>& set,
                      QString* error, const std::function<bool()>& keep = {});
    bool writeAcl(QString* error, bool perPupil);
    bool perPupil(int classNumber) const;
    // The user names of the password file.
    QStringList logins() const;
    QString path(const char* name) const;
    QString rosterPath(int classNumber) const;

    QString folder_;
};
