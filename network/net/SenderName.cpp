#include "network/net/SenderName.h"
#include <QSettings>
#include <pwd.h>
#include <unistd.h>

QString LoginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    for (const char* variable : {"LOGNAME", "USER", "USERNAME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString DefaultSenderName() {
    QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
    const QString name = settings.value(QStringLiteral("network/user_name")).toString().trimmed();
    return name.isEmpty() ? LoginName() : name;
}
