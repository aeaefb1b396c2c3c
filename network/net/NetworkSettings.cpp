/*
 * Reads the network settings and the proposed class from the "zeko" settings, and keeps each
 * pupil's sign-in, one set of keys per class. read() and classPassword() look in the account's
 * file and then the computer-wide one; proposedClass() reads only the computer-wide one; the
 * sign-in functions go through OwnSettings, which never looks past the account's file.
 */
#include "network/net/NetworkSettings.h"
#include <QFile>
#include <QSettings>

NetworkSettings NetworkSettings::read() {
    return fromSettings(QSettings(QStringLiteral("zeko"), QStringLiteral("zeko")));
}

NetworkSettings NetworkSettings::fromSettings(const QSettings& settings) {
    NetworkSettings s;
    s.server = settings.value(ServerKey).toString().trimmed();
    bool ok = false;
    const int port = settings.value(PortKey).toString().trimmed().toInt(&ok);
    // A port that is not a number or lies outside 1 to 65535, such as "70000" or "abc", becomes 0.
    s.port = ok && port >= 1 && port <= 65535 ? port : 0;
    s.userName = settings.value(UserNameKey).toString().trimmed();
    // Only whether a password is there is kept; classPassword() reads the value where it is handed
    // on.
    s.hasClassPassword = !settings.value(PasswordKey).toString().isEmpty();
    return s;
}

QByteArray NetworkSettings::classPassword() {
    return QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
        .value(PasswordKey)
        .toString()
        .toUtf8();
}

int NetworkSettings::proposedClass() {
    const QSettings school(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("zeko"),
                           QStringLiteral("zeko"));
    bool ok = false;
    const int proposed = school.value(QStringLiteral("class/last")).toInt(&ok);
    return ok ? proposed : -1;
}

namespace {

// The account's own file, without the computer-wide one behind it.
struct OwnSettings : QSettings {
    OwnSettings()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zeko"),
                    QStringLiteral("zeko")) {
        // Otherwise a key missing here would be answered from the computer-wide file.
        setFallbacksEnabled(false);
    }
};

// One sign-in a class ("signin/3/number"), so a sign-in under a wrongly chosen class leaves the
// right one in place. Earlier builds kept a single one under "signin/class", still read.
const QString SignInClass = QStringLiteral("signin/class");
const QString SignInNumber = QStringLiteral("signin/number");
const QString SignInPassword = QStringLiteral("signin/password");
QString SignInKey(int classNumber, const char* field) {
    return QStringLiteral("signin/%1/%2").arg(classNumber).arg(QLatin1String(field));
}

} // namespace

std::optional<PupilSignIn> PupilSignIn::read(int classNumber) {
    const OwnSettings settings;
    PupilSignIn s{classNumber, settings.value(SignInKey(classNumber, "number")).toInt(),
                  settings.value(SignInKey(classNumber, "password")).toString().toUtf8()};
    // The older single sign-in is taken only when this class has no number of its own and the
    // older one names this same class.
    if (!settings.contains(SignInKey(classNumber, "number")) &&
        settings.value(SignInClass, -1).toInt() == classNumber)
        s = {classNumber, settings.value(SignInNumber).toInt(),
             settings.value(SignInPassword).toString().toUtf8()};
    // A number below 1 or an empty password counts as no sign-in.
    if (s.number < 1 || s.password.isEmpty())
        return std::nullopt;
    return s;
}

bool PupilSignIn::save() const {
    OwnSettings settings;
    settings.setValue(SignInKey(classNumber, "number"), number);
    settings.setValue(SignInKey(classNumber, "password"), QString::fromUtf8(password));
    // The file is written out before its permissions are set, and status() then tells whether that
    // write failed.
    settings.sync();
    // The password is the pupil's: the file is the account's alone.
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return settings.status() == QSettings::NoError;
}

void PupilSignIn::forget() {
    OwnSettings settings;
    // Removes the whole group, the older single sign-in included.
    settings.remove(QStringLiteral("signin"));
}
