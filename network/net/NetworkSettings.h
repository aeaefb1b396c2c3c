#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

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
    // The class the computer-wide file proposes ("class"/"last", written with the server's
    // address by the class server window): the class of the server it names. -1 when none.
    static int proposedClass();
};

// A pupil signed in to a class with a roster: the class, 出席番号 and password, kept in the
// account's own settings only (never the computer-wide file, which every account reads), in a
// file the account alone can read. The password is handed to the server and nowhere else.
struct PupilSignIn {
    int classNumber = 0;
    int number = 0;
    QByteArray password;

    // The sign-in kept for this class; nothing when there is none.
    static std::optional<PupilSignIn> read(int classNumber);
    // Kept for the next start beside the other classes' sign-ins; false when the settings
    // cannot be written.
    bool save() const;
    // Forgets every class's sign-in.
    static void forget();
};
