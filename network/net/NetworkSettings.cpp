#include "network/net/NetworkSettings.h"
#include <QSettings>

NetworkSettings NetworkSettings::read() {
    return fromSettings(QSettings(QStringLiteral("zeko"), QStringLiteral("zeko")));
}

NetworkSettings NetworkSettings::fromSettings(const QSettings& settings) {
    NetworkSettings s;
    s.server = settings.value(ServerKey).toString().trimmed();
    bool ok = false;
    const int port = settings.value(PortKey).toString().trimmed().toInt(&ok);
    s.port = ok && port >= 1 && port <= 65535 ? port : 0;
    s.userName = settings.value(UserNameKey).toString().trimmed();
    s.hasClassPassword = !settings.value(PasswordKey).toString().isEmpty();
    return s;
}

QByteArray NetworkSettings::classPassword() {
    return QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
        .value(PasswordKey)
        .toString()
        .toUtf8();
}
