#pragma once
#include <QByteArray>
#include <QString>

class QSettings;

// The pupil's network settings, the section "network" of the settings, read here once for the
// client, the sender's name and the settings dialog. The school's file gives the server; the
// pupil's own file may give the name and the class password.
struct NetworkSettings {
    inline static const QString ServerKey = QStringLiteral("network/ip_address");
    inline static const QString PortKey = QStringLiteral("network/port");
    inline static const QString UserNameKey = QStringLiteral("network/user_name");
    inline static const QString PasswordKey = QStringLiteral("network/class_password");

    QString server;   // trimmed; "" when none is set
    int port = 0;     // 0 when none is set or it is no port (1 to 65535)
    QString userName; // trimmed; "" stands for the login name
    bool hasClassPassword = false;

    // The settings of the system (QSettings "zeko", "zeko").
    static NetworkSettings read();
    static NetworkSettings fromSettings(const QSettings& settings);
    // The class password, read only where it is handed on; never shown or logged.
    static QByteArray classPassword();
};
