/*
 * Sets up a real Mosquitto broker for the tests through the zeko-broker.sh script and runs it as a
 * child process, and adds helpers that connect a classroom console or a raw session to it. The
 * first start calls prepare, which writes fresh teacher and class passwords, registers the teacher
 * and classes 0 to 15, and optionally a roster. prepare then picks a free loopback port and has
 * the script write the configuration. config_, port_ and the passwords are kept, so later starts
 * skip prepare and reuse the same port. Each step that fails writes its reason to error_ and
 * returns false.
 */
#include "broker_helper.h"
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttSession.h"
#include "network/net/Roster.h"
#include "tests/TestPaths.h"
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// The broker's log goes to a file: an unread pipe would fill up and stop the broker.
TestBroker::TestBroker() {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps the output of every broker run in one file, so log() after a restart still
    // holds the earlier runs.
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("broker.log")), QIODevice::Append);
}

TestBroker::~TestBroker() {
    stop();
}

// Points the script at the state folder inside the temporary folder and passes the classroom
// program only when setRoster gave one. A timeout after 20 s, a crash or a nonzero exit fills
// error_ with the script's stderr and returns false.
bool TestBroker::runScript(const QStringList& arguments, QByteArray* output) {
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEKO_BROKER_DIR"), dir_.filePath(QStringLiteral("state")));
    if (!classroomProgram_.isEmpty())
        env.insert(QStringLiteral("ZEKO_CLASSROOM"), classroomProgram_);
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"),
                 QStringList{SourcePath(QStringLiteral("config/broker/zeko-broker.sh"))} +
                     arguments);
    if (!script.waitForFinished(20000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0) {
        error_ =
            QStringLiteral("zeko-broker.sh %1 failed: %2")
                .arg(arguments.value(0), QString::fromLocal8Bit(script.readAllStandardError()));
        return false;
    }
    if (output)
        *output = script.readAllStandardOutput();
    return true;
}

bool TestBroker::prepare() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // Each password joins two random 64-bit numbers written in base 36 with ":pw " between them.
    // Every prepare therefore makes new ones.
    const auto fresh = [] {
        return QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ":pw " +
               QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    };
    password_ = fresh();
    classPassword_ = fresh();
    const QString classFile = dir_.filePath(QStringLiteral("class.pw"));
    // Each password goes to its own file, ending in a newline, for the script's --password-file. A
    // failed write returns false without setting error_.
    for (const auto& [path, password] :
         {std::pair{passwordFile(), password_}, std::pair{classFile, classPassword_}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(password + '\n') < 0)
            return false;
    }
    if (!runScript({QStringLiteral("passwd"), QStringLiteral("--user"), teacher(),
                    QStringLiteral("--password-file"), passwordFile()},
                   nullptr))
        return false;
    // All sixteen class logins get the same password, the one that classPassword() returns.
    for (int n = 0; n <= 15; ++n) {
        if (!runScript({QStringLiteral("class"), QString::number(n),
                        QStringLiteral("--password-file"), classFile},
                       nullptr))
            return false;
    }
    // Runs only when setRoster was called, since rosterClass_ starts at -1.
    if (rosterClass_ >= 0) {
        const QString roster = dir_.filePath(QStringLiteral("roster.csv"));
        const QString cards = dir_.filePath(QStringLiteral("cards.csv"));
        QFile file(roster);
        if (!file.open(QIODevice::WriteOnly) || file.write(rosterCsv_) != rosterCsv_.size())
            return false;
        file.close();
        if (!runScript({QStringLiteral("roster"), QString::number(rosterClass_), roster,
                        QStringLiteral("--cards"), cards},
                       nullptr))
            return false;
        QFile read(cards);
        if (!read.open(QIODevice::ReadOnly))
            return false;
        // 出席番号,名前,ログイン,パスワード; the names of the tests hold no comma.
        for (const QByteArray& line : read.readAll().split('\n').mid(1)) {
            // mid(1) above skips the header line. Any line without exactly four fields is skipped,
            // such as the empty one after the last newline.
            const QList<QByteArray> fields = line.trimmed().split(',');
            if (fields.size() == 4)
                pupilPasswords_.insert(QString::fromUtf8(fields[2]), fields[3]);
        }
    }
    // Listening on port 0 lets the system pick a free port. The probe closes at once so that
    // mosquitto can bind to that port.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        error_ = QStringLiteral("no free port");
        return false;
    }
    port_ = probe.serverPort();
    probe.close();
    QByteArray output;
    if (!runScript({QStringLiteral("config"), QStringLiteral("--port"), QString::number(port_),
                    QStringLiteral("--address"), host()},
                   &output))
        return false;
    // The script's trimmed output is the path of the configuration file given to mosquitto -c.
    // Because it is no longer empty, later starts skip prepare.
    config_ = QString::fromLocal8Bit(output).trimmed();
    return true;
}

void TestBroker::setRoster(int classNumber, const QByteArray& csv,
                           const QString& classroomProgram) {
    rosterClass_ = classNumber;
    rosterCsv_ = csv;
    classroomProgram_ = classroomProgram;
}

bool TestBroker::start() {
    // A broker that is already running counts as started.
    if (process_.state() != QProcess::NotRunning)
        return true;
    if (config_.isEmpty() && !prepare())
        return false;
    process_.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config_});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("mosquitto did not start: %1").arg(process_.errorString());
        return false;
    }
    // The port may still be held for a moment by the broker that ran before.
    QDeadlineTimer deadline(10000);
    // Each try waits up to 200 ms for a connection and then sleeps 50 ms, for 10 s at most. A
    // broker that has exited ends the loop early, and its log goes into error_.
    while (!deadline.hasExpired()) {
        if (process_.state() == QProcess::NotRunning)
            break;
        QTcpSocket socket;
        socket.connectToHost(host(), quint16(port_));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("mosquitto does not answer on port %1: %2").arg(port_).arg(log());
    // Clears a process that started but never answered, so the next start launches the broker
    // again.
    stop();
    return false;
}

QString TestBroker::log() const {
    QFile file(dir_.filePath(QStringLiteral("broker.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

void TestBroker::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

// For a line such as "VmRSS:   5120 kB", mid(6) and trimmed give "5120 kB", and the first word
// gives 5120.
long ResidentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

std::unique_ptr<ClassroomConsole> StartConsole(const TestBroker& broker, const QString& folder,
                                               int classNumber, const QString& description,
                                               int programsPerMinute, int rollCallMs, bool open,
                                               const std::optional<Roster>& roster) {
    ClassroomConsole::Options o;
    o.classNumber = classNumber;
    // With a roster the console connects through the teacher socket path, with port 0. Without one
    // it uses the loopback host and the broker's port.
    o.host = roster ? broker.teacherSocket() : broker.host();
    o.port = roster ? 0 : broker.port();
    o.roster = roster;
    o.user = broker.teacher();
    o.password = broker.password();
    o.folder = folder;
    o.description = description;
    o.senderName = QStringLiteral("先生");
    o.programsPerMinute = programsPerMinute;
    o.rollCallMs = rollCallMs;
    auto c = std::make_unique<ClassroomConsole>(o);
    c->session().setRetryDelays(100, 1000);
    // The spy is made before start, so a connection that comes quickly is still counted. The
    // console is returned even when it did not connect.
    QSignalSpy connected(&c->session(), &MqttSession::connected);
    if (open)
        c->setNetworkOpen(true);
    c->start();
    if (!connected.wait(5000))
        qWarning("console did not connect");
    return c;
}

std::unique_ptr<MqttSession> StartSession(const TestBroker& broker, int classNumber,
                                          const QString& clientId) {
    auto s = std::make_unique<MqttSession>();
    // The client id is set only when one is given. Otherwise the session keeps its own id.
    if (!clientId.isEmpty())
        s->setIdentity(clientId, true);
    s->setServer(broker.host(), broker.port());
    if (classNumber < 0)
        s->setCredentials(broker.teacher(), broker.password());
    else
        s->setCredentials(ClassProtocol::ClassLogin(classNumber), broker.classPassword());
    s->setRetryDelays(100, 1000);
    QSignalSpy connected(s.get(), &MqttSession::connected);
    s->start();
    if (!connected.wait(5000))
        qWarning("session did not connect");
    return s;
}
