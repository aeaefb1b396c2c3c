/*
 * Finds the name a program is sent under: the stored user name when it is set, else the login
 * name, taken first from the account database for the effective user id and then from the
 * environment.
 */
#include "network/net/SenderName.h"
#include "network/net/NetworkSettings.h"
#include <pwd.h>
#include <unistd.h>

QString LoginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    // The variables are tried in this order and the first non-empty one wins; when none is set the
    // result is empty.
    for (const char* variable : {"LOGNAME", "USER", "USERNAME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString DefaultSenderName() {
    const QString name = NetworkSettings::read().userName;
    return name.isEmpty() ? LoginName() : name;
}
