#include "tools/BrokerSetup.h"
#include "network/net/ClassProtocol.h"
#include "network/net/SenderName.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

// The templates are resources of a static library: they are registered by hand.
static void LoadTemplates() {
    Q_INIT_RESOURCE(broker);
}

namespace {

QString ReadTemplate(const QString& name) {
    LoadTemplates();
    QFile file(QStringLiteral(":/broker/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WritePrivate(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1 に書き込めません。").arg(path);
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// How many pupil connections leave room below the open-file limit the broker inherits, as
// the start script reckons it: the teacher's socket, the listeners, the state file and the
// log keep theirs.
int PupilConnections() {
    rlimit files{};
    const long limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                           ? long(files.rlim_cur)
                           : 65536;
    return int(std::max(limit - 64, 16L));
}

} // namespace

QString BrokerSetup::DefaultFolder() {
    const QString set = qEnvironmentVariable("ZEKO_BROKER_DIR");
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zeko-broker");
}

QString BrokerSetup::BrokerProgram() {
    const QString name = QStringLiteral("mosquitto");
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found.isEmpty() ? name : found;
}

QString BrokerSetup::path(const char* name) const {
    return QDir(folder_).filePath(QLatin1String(name));
}

QString BrokerSetup::teacher() const {
    QFile file(path("teacher"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed()
                                          : QString();
}

bool BrokerSetup::hasClassLogin(int classNumber) const {
    QFile file(path("passwd"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray prefix = ClassProtocol::ClassLogin(classNumber).toUtf8() + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            return true;
    return false;
}

bool BrokerSetup::setTeacher(const QString& user, const QByteArray& password, QString* error) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._-]+$"));
    static const QRegularExpression classLogin(QStringLiteral("^class[0-9][0-9]$"));
    if (!name.match(user).hasMatch() || classLogin.match(user).hasMatch()) {
        *error =
            QStringLiteral("教師のログイン名には英数字と . _ - だけが使えます（classNN は除く）。");
        return false;
    }
    if (!setLogin(user, password, teacher(), error))
        return false;
    return WritePrivate(path("teacher"), user.toUtf8() + '\n', error) && writeAcl(error);
}

bool BrokerSetup::setClassLogin(int classNumber, const QByteArray& password, QString* error) {
    if (!ClassProtocol::IsClassNumber(classNumber)) {
        *error = QStringLiteral("クラス番号が正しくありません。");
        return false;
    }
    return setLogin(ClassProtocol::ClassLogin(classNumber), password, {}, error) && writeAcl(error);
}

// mosquitto_passwd reads the password twice from its input, so it never stands on a command
// line; it works on a copy that then replaces the password file at once.
bool BrokerSetup::setLogin(const QString& user, const QByteArray& password, const QString& drop,
                           QString* error) {
    if (password.isEmpty()) {
        *error = QStringLiteral("パスワードが空です。");
        return false;
    }
    if (!QDir().mkpath(folder_)) {
        *error = QStringLiteral("フォルダ %1 を作れません。").arg(folder_);
        return false;
    }
    QFile::setPermissions(folder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString fresh = path("passwd.new");
    QFile::remove(fresh);
    const bool exists = QFile::exists(path("passwd"));
    if (exists && !QFile::copy(path("passwd"), fresh)) {
        *error = QStringLiteral("パスワードのファイルを写せません。");
        return false;
    }
    QFile::setPermissions(fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto run = [&](const QStringList& arguments, const QByteArray& input) {
        QProcess tool;
        tool.start(QStringLiteral("mosquitto_passwd"), arguments);
        if (!tool.waitForStarted(5000))
            return false;
        tool.write(input);
        tool.closeWriteChannel();
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    };
    if (exists && !drop.isEmpty() && drop != user)
        run({QStringLiteral("-D"), fresh, drop}, {});
    const QByteArray twice = password + '\n' + password + '\n';
    const bool made =
        run(exists ? QStringList{fresh, user} : QStringList{"-c", fresh, user}, twice);
    if (!made) {
        QFile::remove(fresh);
        *error = QStringLiteral("mosquitto_passwd でログインを作れませんでした。");
        return false;
    }
    if (::rename(QFile::encodeName(fresh).constData(),
                 QFile::encodeName(path("passwd")).constData()) != 0) {
        QFile::remove(fresh);
        *error = QStringLiteral("パスワードのファイルを置き換えられません。");
        return false;
    }
    return true;
}

// The shipped head with the teacher, then one block per class login that lets it read its
// own class and nothing of any other (as the broker script writes it).
bool BrokerSetup::writeAcl(QString* error) {
    QString acl = ReadTemplate(QStringLiteral("acl.in"));
    if (!acl.contains(QStringLiteral("@TEACHER@"))) {
        *error = QStringLiteral("アクセスリストのひな形が見つかりません。");
        return false;
    }
    const QString who = teacher();
    if (who.isEmpty())
        acl = acl.left(acl.indexOf(QStringLiteral("# The teacher")));
    else
        acl.replace(QStringLiteral("@TEACHER@"), who);
    for (int n = 0; n <= ClassProtocol::MaxClassNumber; ++n) {
        if (!hasClassLogin(n))
            continue;
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        acl += QStringLiteral("\n# The pupils of class %1.\nuser %2\n")
                   .arg(nn, ClassProtocol::ClassLogin(n));
        for (const char* topic : {"server", "network", "programs"})
            acl += QStringLiteral("topic read zeko/class/%1/%2\n").arg(nn, QLatin1String(topic));
        for (int other = 0; other <= ClassProtocol::MaxClassNumber; ++other)
            if (other != n)
                acl += QStringLiteral("topic deny zeko/class/%1/#\n")
                           .arg(other, 2, 10, QLatin1Char('0'));
    }
    return WritePrivate(path("acl"), acl.toUtf8(), error);
}

QString BrokerSetup::writeConfig(int port, const QString& address, QString* error) {
    static const QRegularExpression addressPattern(QStringLiteral("^[0-9A-Fa-f.:]+$"));
    if (port < 1 || port > 65535 || !addressPattern.match(address).hasMatch()) {
        *error = QStringLiteral("ポート番号かアドレスが正しくありません。");
        return {};
    }
    if (teacher().isEmpty()) {
        *error = QStringLiteral("教師のログインがまだありません。");
        return {};
    }
    // The longest path a socket can be bound to is a little over 100 bytes.
    if (QFile::encodeName(teacherSocket()).size() > 100) {
        *error = QStringLiteral("フォルダ %1 のパスが長すぎます。").arg(folder_);
        return {};
    }
    if (!writeAcl(error))
        return {};
    QString config = ReadTemplate(QStringLiteral("mosquitto.conf.in"));
    if (!config.contains(QStringLiteral("listener @PORT@"))) {
        *error = QStringLiteral("サーバの設定のひな形が見つかりません。");
        return {};
    }
    config.replace(QStringLiteral("@PORT@"), QString::number(port))
        .replace(QStringLiteral("@ADDRESS@"), address)
        .replace(QStringLiteral("@STATE_DIR@"), folder_)
        .replace(QStringLiteral("@RUN_USER@"), LoginName())
        .replace(QStringLiteral("@PASSWORD_FILE@"), path("passwd"))
        .replace(QStringLiteral("@ACL_FILE@"), path("acl"))
        .replace(QStringLiteral("@PUPIL_CONNECTIONS@"), QString::number(PupilConnections()))
        .replace(QStringLiteral("@TEACHER_SOCKET@"), teacherSocket());
    if (!WritePrivate(path("mosquitto.conf"), config.toUtf8(), error))
        return {};
    return path("mosquitto.conf");
}
