#pragma once
#include <QByteArray>
#include <QString>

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

    // Writes the access list and the configuration for this port and address; the path of
    // the configuration, or "" with *error set. The pupils' listener takes at most as many
    // connections as leave room below this process's open-file limit, which the broker
    // inherits.
    QString writeConfig(int port, const QString& address, QString* error);
    // mosquitto on the PATH, else in /usr/sbin, where Debian puts it and where a teacher's
    // own PATH does not look.
    static QString BrokerProgram();
    // The teacher's own listener: a socket in the private folder (MQTT port 0).
    QString teacherSocket() const { return path("teacher.sock"); }

private:
    bool setLogin(const QString& user, const QByteArray& password, const QString& drop,
                  QString* error);
    bool writeAcl(QString* error);
    QString path(const char* name) const;

    QString folder_;
};
