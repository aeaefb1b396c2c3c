/*
 * Keeps the class server's folder in step: the password file, the teacher file, the class rosters,
 * the access list and the broker configuration. setTeacher, setClassLogin and setRoster each
 * change the password file through updateLogins, which has mosquitto_passwd build a copy that
 * replaces the file in one rename, and then rebuild the access list from the logins now present.
 * writeConfig checks its inputs, rewrites the access list for the chosen class and fills the
 * configuration template from the Qt resources. Every file goes through WritePrivate, and folder_
 * is the only state the methods share.
 */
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

// A missing resource gives an empty string; callers notice it by looking for a placeholder the
// template must contain, not by testing for emptiness.
QString ReadTemplate(const QString& name) {
    LoadTemplates();
    QFile file(QStringLiteral(":/broker/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool WritePrivate(const QString& path, const QByteArray& bytes, QString* error) {
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves the earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1 に書き込めません。").arg(path);
        return false;
    }
    // The file is left readable and writable by its owner alone.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// How many pupil connections leave room below the open-file limit the broker inherits, as
// the start script reckons it: the teacher's socket, the listeners, the state file and the
// log keep theirs.
int PupilConnections() {
    // Example: a soft limit of 1024 gives 960 connections, a limit of 50 gives the floor of 16,
    // and an unlimited or unreadable limit counts as 65536, giving 65472.
    rlimit files{};
    const long limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                           ? long(files.rlim_cur)
                           : 65536;
    return int(std::max(limit - 64, 16L));
}

} // namespace

QString BrokerSetup::DefaultFolder() {
    // An empty ZEKO_BROKER_DIR counts as unset.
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
    // With no match, the bare name is returned, so the caller still has a program to start.
    return found.isEmpty() ? name : found;
}

QString BrokerSetup::path(const char* name) const {
    return QDir(folder_).filePath(QLatin1String(name));
}

QString BrokerSetup::teacher() const {
    QFile file(path("teacher"));
    // Only the first line counts, trimmed; a missing or unreadable file gives "".
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed()
                                          : QString();
}

QStringList BrokerSetup::logins() const {
    QFile file(path("passwd"));
    QStringList users;
    if (!file.open(QIODevice::ReadOnly))
        return users;
    // Each line reads "name:...", and the part before the first colon is kept; lines with no
    // colon, or with one in front, are skipped.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (const qsizetype colon = line.indexOf(':'); colon > 0)
            users.append(QString::fromUtf8(line.left(colon)));
    return users;
}

bool BrokerSetup::hasClassLogin(int classNumber) const {
    return logins().contains(ClassProtocol::ClassLogin(classNumber));
}

QString BrokerSetup::rosterPath(int classNumber) const {
    // Example: class 3 gives "roster03.csv" and class 12 gives "roster12.csv".
    return QDir(folder_).filePath(
        QStringLiteral("roster%1.csv").arg(classNumber, 2, 10, QLatin1Char('0')));
}

std::optional<Roster> BrokerSetup::roster(int classNumber) const {
    if (!ClassProtocol::IsClassNumber(classNumber))
        return std::nullopt;
    return Roster::Load(rosterPath(classNumber), classNumber);
}

bool BrokerSetup::perPupil(int classNumber) const {
    // For one class, true only when its roster loads. For -1, true when any login in the password
    // file parses as a pupil login, whatever its class.
    if (classNumber >= 0)
        return hasRoster(classNumber);
    int c = 0;
    int n = 0;
    const QStringList users = logins();
    return std::any_of(users.begin(), users.end(),
                       [&](const QString& u) { return Roster::ParseLogin(u, &c, &n); });
}

bool BrokerSetup::setTeacher(const QString& user, const QByteArray& password, QString* error) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9._-]+$"));
    static const QRegularExpression classLogin(QStringLiteral("^class[0-9][0-9]$"));
    // Class logins such as "class07" are refused here because setClassLogin makes them; any name
    // with other characters is refused too.
    if (!name.match(user).hasMatch() || classLogin.match(user).hasMatch()) {
        *error =
            QStringLiteral("教師のログイン名には英数字と . _ - だけが使えます（classNN は除く）。");
        return false;
    }
    int c = 0;
    int n = 0;
    if (Roster::ParseLogin(user, &c, &n)) {
        *error = QStringLiteral("c03n07 の形のログイン名は生徒のものです。");
        return false;
    }
    const QString old = teacher();
    // A changed teacher name drops the old login in the same replacement that sets the new one.
    // With no earlier teacher, or the same name, only the password is set.
    if (!updateLogins(old.isEmpty() || old == user ? QStringList() : QStringList{old},
                      {{user, password}}, error))
        return false;
    return WritePrivate(path("teacher"), user.toUtf8() + '\n', error) &&
           writeAcl(error, perPupil(-1));
}

bool BrokerSetup::setClassLogin(int classNumber, const QByteArray& password, QString* error) {
    if (!ClassProtocol::IsClassNumber(classNumber)) {
        *error = QStringLiteral("クラス番号が正しくありません。");
        return false;
    }
    // The access list is rebuilt so that the new class login gets its own block.
    return updateLogins({}, {{ClassProtocol::ClassLogin(classNumber), password}}, error) &&
           writeAcl(error, perPupil(-1));
}

bool BrokerSetup::setRoster(const Roster& roster, const QStringList& fresh,
                            QHash<QString, QByteArray>* passwords, QString* error) {
    const int classNumber = roster.classNumber();
    if (!ClassProtocol::IsClassNumber(classNumber) || roster.isEmpty()) {
        *error = QStringLiteral("名簿に生徒がいません。");
        return false;
    }
    // Gone: the class login and the logins of this class's pupils who are not on the roster.
    QStringList drop{ClassProtocol::ClassLogin(classNumber)};
    for (const QString& user : logins()) {
        int c = 0;
        int n = 0;
        // Only pupil logins of this class are looked at, and only those missing from the roster
        // are dropped; other classes stay. Dropping a name that is absent changes nothing.
        if (Roster::ParseLogin(user, &c, &n) && c == classNumber && !roster.byLogin(user))
            drop.append(user);
    }
    QHash<QString, QByteArray> made;
    // Logins in fresh that are not on the roster are ignored.
    for (const QString& login : fresh)
        if (roster.byLogin(login))
            made.insert(login, Roster::NewPassword());
    // The roster is saved through keep after the new password file is built and before it replaces
    // the old one.
    const bool done = updateLogins(drop, made, error,
                                   [&] { return roster.save(rosterPath(classNumber), error); }) &&
                      writeAcl(error, perPupil(-1));
    if (done)
        *passwords = made;
    for (QByteArray& password : made)
        password.fill('\0');
    return done;
}

// mosquitto_passwd reads each password twice from its input, so none ever stands on a
// command line or in a file; it works on a copy that then replaces the password file at once,
// after keep (the roster) has been written: either both change or neither.
bool BrokerSetup::updateLogins(const QStringList& drop, const QHash<QString, QByteArray>& set,
                               QString* error, const std::function<bool()>& keep) {
    for (const QByteArray& password : set) {
        // The tool reads a line at a time, so a newline would split the password. These are
        // checked before anything on disk changes.
        if (password.isEmpty() || password.contains('\n')) {
            *error = password.isEmpty() ? QStringLiteral("パスワードが空です。")
                                        : QStringLiteral("パスワードに改行は使えません。");
            return false;
        }
    }
    if (!QDir().mkpath(folder_)) {
        *error = QStringLiteral("フォルダ %1 を作れません。").arg(folder_);
        return false;
    }
    // The folder is narrowed to its owner's read, write and search permissions.
    QFile::setPermissions(folder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The lines that stay, without the logins dropped or set anew.
    QByteArray kept;
    {
        QFile current(path("passwd"));
        if (current.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : current.readAll().split('\n')) {
                // A line with no colon gives indexOf -1, and left(-1) keeps the whole line, so
                // that whole line is compared as the name.
                const QString user = QString::fromUtf8(line.left(line.indexOf(':')));
                if (!line.trimmed().isEmpty() && !drop.contains(user) && !set.contains(user))
                    kept += line + '\n';
            }
        } else if (current.exists()) {
            *error = QStringLiteral("パスワードのファイルを読めません。");
            return false;
        }
    }
    const QString fresh = path("passwd.new");
    // Clears a copy left by an earlier run that failed.
    QFile::remove(fresh);
    if (!WritePrivate(fresh, kept, error))
        return false;
    const auto run = [&](const QStringList& arguments, const QByteArray& input) {
        QProcess tool;
        tool.start(QStringLiteral("mosquitto_passwd"), arguments);
        if (!tool.waitForStarted(5000))
            return false;
        tool.write(input);
        tool.closeWriteChannel();
        // Counts as success only for a normal exit with code 0 within ten seconds.
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    };
    bool made = true;
    for (auto it = set.begin(); it != set.end() && made; ++it) {
        QByteArray twice = it.value() + '\n' + it.value() + '\n';
        // -c makes mosquitto_passwd create the file, which it needs when the copy is empty.
        // Example: in a new folder, setting the teacher runs "-c passwd.new name", and any later
        // entries in the same call are added without -c.
        made = run(kept.isEmpty() && it == set.begin() ? QStringList{"-c", fresh, it.key()}
                                                       : QStringList{fresh, it.key()},
                   twice);
        // Zeroes this buffer once the tool has read it.
        twice.fill('\0');
    }
    if (!made) {
        // The copy is removed, so the password file stays as it was.
        QFile::remove(fresh);
        *error = QStringLiteral("mosquitto_passwd でログインを作れませんでした。");
        return false;
    }
    // If keep fails, the rename never happens. rename replaces the old file in one step, so
    // readers see either the old file or the new one.
    if ((keep && !keep()) || ::rename(QFile::encodeName(fresh).constData(),
                                      QFile::encodeName(path("passwd")).constData()) != 0) {
        QFile::remove(fresh);
        // A message already set by keep is kept.
        if (error->isEmpty())
            *error = QStringLiteral("パスワードのファイルを置き換えられません。");
        return false;
    }
    return true;
}

// The shipped head with the teacher, then one block per class login and per pupil login
// that lets it read its own class and, of any other, only the server's state (as the broker
// script writes it).
// The pupils' own topics are named by the login where each pupil has one, else by the
// connection's client id.
bool BrokerSetup::writeAcl(QString* error, bool perPupil) {
    QString acl = ReadTemplate(QStringLiteral("acl.in"));
    if (!acl.contains(QStringLiteral("@TEACHER@"))) {
        *error = QStringLiteral("アクセスリストのひな形が見つかりません。");
        return false;
    }
    // In mosquitto's access list patterns, %u stands for the login and %c for the client id.
    acl.replace(QStringLiteral("@PUPIL_ID@"),
                perPupil ? QStringLiteral("%u") : QStringLiteral("%c"));
    const QString who = teacher();
    if (who.isEmpty())
        acl = acl.left(acl.indexOf(QStringLiteral("# The teacher")));
    else
        acl.replace(QStringLiteral("@TEACHER@"), who);
    for (const QString& user : logins()) {
        int n = 0;
        int number = 0;
        // A pupil login gives its class in n. Otherwise the name is compared with each class
        // login, and names of neither kind, such as the teacher's, get no block.
        if (!Roster::ParseLogin(user, &n, &number)) {
            n = -1;
            for (int c = 0; c <= ClassProtocol::MaxClassNumber && n < 0; ++c)
                if (user == ClassProtocol::ClassLogin(c))
                    n = c;
            if (n < 0)
                continue;
        }
        // Example: class 3 becomes "03".
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        acl += QStringLiteral("\n# A pupil of class %1.\nuser %2\n").arg(nn, user);
        // Read access to the server, network and programs topics of the login's own class.
        for (const char* topic : {"server", "network", "programs"})
            acl += QStringLiteral("topic read zeko/class/%1/%2\n").arg(nn, QLatin1String(topic));
        // Which class each server serves, for a pupil who chose another class.
        acl += QStringLiteral("topic read zeko/class/+/server\n");
        // The pupils' own topics of the head lines, in every other class.
        for (int other = 0; other <= ClassProtocol::MaxClassNumber; ++other)
            if (other != n)
                for (const char* own : {"inbox", "pupils", "direct", "receipts"})
                    acl += QStringLiteral("topic deny zeko/class/%1/%2/#\n")
                               .arg(other, 2, 10, QLatin1Char('0'))
                               .arg(QLatin1String(own));
    }
    return WritePrivate(path("acl"), acl.toUtf8(), error);
}

QString BrokerSetup::writeConfig(int port, const QString& address, QString* error,
                                 int classNumber) {
    static const QRegularExpression addressPattern(QStringLiteral("^[0-9A-Fa-f.:]+$"));
    // Only digits, hex letters, dots and colons are allowed, so only numeric IPv4 or IPv6
    // addresses pass, never host names.
    if (port < 1 || port > 65535 || !addressPattern.match(address).hasMatch()) {
        *error = QStringLiteral("ポート番号かアドレスが正しくありません。");
        return {};
    }
    // Nothing is written until a teacher login exists.
    if (teacher().isEmpty()) {
        *error = QStringLiteral("教師のログインがまだありません。");
        return {};
    }
    // The longest path a socket can be bound to is a little over 100 bytes.
    if (QFile::encodeName(teacherSocket()).size() > 100) {
        *error = QStringLiteral("フォルダ %1 のパスが長すぎます。").arg(folder_);
        return {};
    }
    // One decision feeds both the access list pattern and @PER_PUPIL@, so the two always agree.
    const bool pupilLogins = perPupil(classNumber);
    if (!writeAcl(error, pupilLogins))
        return {};
    QString config = ReadTemplate(QStringLiteral("mosquitto.conf.in"));
    if (!config.contains(QStringLiteral("listener @PORT@"))) {
        *error = QStringLiteral("サーバの設定のひな形が見つかりません。");
        return {};
    }
    // Each replace changes every occurrence of its placeholder in the string.
    config.replace(QStringLiteral("@PORT@"), QString::number(port))
        .replace(QStringLiteral("@ADDRESS@"), address)
        .replace(QStringLiteral("@STATE_DIR@"), folder_)
        .replace(QStringLiteral("@RUN_USER@"), LoginName())
        .replace(QStringLiteral("@PASSWORD_FILE@"), path("passwd"))
        .replace(QStringLiteral("@ACL_FILE@"), path("acl"))
        .replace(QStringLiteral("@PUPIL_CONNECTIONS@"), QString::number(PupilConnections()))
        .replace(QStringLiteral("@TEACHER_SOCKET@"), teacherSocket())
        .replace(QStringLiteral("@PER_PUPIL@"),
                 pupilLogins ? QStringLiteral("true") : QStringLiteral("false"));
    if (!WritePrivate(path("mosquitto.conf"), config.toUtf8(), error))
        return {};
    // The returned path is the configuration that BrokerProcess::start passes to the broker after
    // -c.
    return path("mosquitto.conf");
}
