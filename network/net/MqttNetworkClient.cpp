#include "network/net/MqttNetworkClient.h"
#include "network/net/ClassProtocol.h"
#include "network/net/NetworkSettings.h"
#include "network/net/Roster.h"
#include "network/net/SenderName.h"
#include <QDateTime>
#include <QTimer>
#include <QUuid>

using namespace ClassProtocol;

MqttNetworkClient::MqttNetworkClient(QObject* parent) : NetworkClient(parent) {
    // The client id names this connection's inbox topic; the relay hands it back with the
    // program, so that the pupil does not get its own program back.
    randomId_ = QStringLiteral("zeko-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    session_.setIdentity(randomId_, true);
    connect(&session_, &MqttSession::messageArrived, this, &MqttNetworkClient::received);
    connect(&session_, &MqttSession::refused, this, &MqttNetworkClient::refused);
    connect(&session_, &MqttSession::connected, this, [this] {
        announcePresence();
        refusal_ = LoginRefusal::None;
        emit connectionChanged();
        // The broker may have lost what it took before it went: what has no receipt goes again.
        resendWaiting();
    });
    connect(&session_, &MqttSession::disconnected, this, [this] {
        resend_.clear();
        resendTimer_.stop();
        emit connectionChanged();
    });
    resendTimer_.setInterval(12000);
    connect(&resendTimer_, &QTimer::timeout, this, &MqttNetworkClient::resendNext);
    subscribe();
}

void MqttNetworkClient::setOutboxFolder(const QString& folder) {
    outbox_.setFolder(folder);
    // Left by an earlier run: not confirmed, so the pupil is told until the receipts come.
    markWaitingOverdue();
}

void MqttNetworkClient::markWaitingOverdue() {
    overdue_.clear();
    for (const Outbox::Entry& e : waiting())
        overdue_.insert(e.program.handIn);
    emit deliveryChanged();
}

bool MqttNetworkClient::hasServer() const {
    return server_ || !NetworkSettings::read().server.isEmpty();
}

bool MqttNetworkClient::wantsSignIn() const {
    return hasServer() && !signIn_ && !password_ && !PupilSignIn::read(classNumber_) &&
           NetworkSettings::classPassword().isEmpty();
}

void MqttNetworkClient::setServer(const QString& host, int port) {
    server_ = std::make_pair(host, port);
}

QString MqttNetworkClient::userName() const {
    return userName_.isEmpty() ? DefaultSenderName() : userName_;
}

void MqttNetworkClient::setClassNumber(int classNumber) {
    if (!IsClassNumber(classNumber) || classNumber == classNumber_)
        return;
    classNumber_ = classNumber;
    serverText_.reset();
    serverEnded_ = false;
    networkCode_ = 0;
    resend_.clear();
    markWaitingOverdue();
    subscribe();
    // Another class is another login.
    if (session_.isRunning())
        Connect();
}

void MqttNetworkClient::announcePresence() {
    session_.publish(PupilTopic(classNumber_, Channel::Pupils, clientId()),
                     EncodePresence({CleanName(userName(), clientId()),
                                     QDateTime::currentDateTimeUtc().toMSecsSinceEpoch()}),
                     true);
}

// The broker takes the subscriptions in this order and sends the kept server state as it
// takes the last two: a pupil that has heard the state is sure to hear programs and receipts.
void MqttNetworkClient::subscribe() {
    session_.setSubscriptions({PupilTopic(classNumber_, Channel::Receipts, clientId()),
                               PupilTopic(classNumber_, Channel::Direct, clientId()),
                               Topic(classNumber_, Channel::Programs),
                               Topic(classNumber_, Channel::Server),
                               Topic(classNumber_, Channel::Network)});
}

// The broker's answer to the login, 4 or 5 (MQTT 3.1.1), tells what is wrong. A pupil's own
// login is refused only for a wrong 出席番号 or password.
void MqttNetworkClient::refused(int code) {
    const bool ownLogin = login_ != ClassLogin(classNumber_);
    const LoginRefusal refusal = code != 4 && code != 5 ? LoginRefusal::None
                                 : ownLogin             ? LoginRefusal::WrongPupilPassword
                                 : code == 4            ? LoginRefusal::WrongPassword
                                                        : LoginRefusal::NotThisClass;
    if (refusal == refusal_)
        return;
    refusal_ = refusal;
    emit connectionChanged();
}

void MqttNetworkClient::Connect() {
    const NetworkSettings settings = NetworkSettings::read();
    QString host = settings.server;
    int port = settings.port;
    if (server_)
        std::tie(host, port) = *server_;
    // A wrong address in the settings leaves the client quietly unconnected, as an empty one.
    if (host.isEmpty() || port < 1 || port > 65535)
        return;
    // A pupil signed in to a class with a roster logs in as itself, under its login as the
    // client id (the broker makes it so). Without a sign-in the class login serves, with the
    // class password of the settings; it is never shown or logged.
    const std::optional<PupilSignIn> signIn = signIn_ ? signIn_ : PupilSignIn::read(classNumber_);
    QByteArray password;
    const QString before = login_;
    if (signIn && signIn->classNumber == classNumber_) {
        login_ = Roster::Login(classNumber_, signIn->number);
        password = signIn->password;
        useIdentity(login_);
    } else {
        login_ = ClassLogin(classNumber_);
        password = password_ ? *password_ : NetworkSettings::classPassword();
        useIdentity(randomId_);
    }
    session_.setCredentials(login_, password);
    if (login_ != before)
        markWaitingOverdue();
    session_.setWill(PupilTopic(classNumber_, Channel::Pupils, clientId()), QByteArray(), true);
    password.fill('\0');
    session_.setServer(host, port);
    session_.start();
}

void MqttNetworkClient::useIdentity(const QString& id) {
    if (session_.clientId() == id)
        return;
    if (session_.isRunning()) {
        // Gone from the class's list at once: a clean end sends no will.
        if (session_.isConnected())
            session_.publish(PupilTopic(classNumber_, Channel::Pupils, clientId()), QByteArray(),
                             true);
        session_.stop(1000);
    }
    session_.setIdentity(id, true);
    subscribe();
}

void MqttNetworkClient::SendProgram(const QStringList& lines) {
    if (lastSend_.isValid() && lastSend_.elapsed() < sendIntervalMs_) {
        finish(SendOutcome::TooSoon);
        return;
    }
    if (!FitsProgramFile(lines.join(QLatin1Char('\n')))) {
        finish(SendOutcome::NotEncodable);
        return;
    }
    const Program program{CleanName(userName(), clientId()), QString(), lines, clientId(),
                          QUuid::createUuid().toString(QUuid::WithoutBraces)};
    if (EncodeProgram(program).isEmpty()) {
        finish(SendOutcome::TooLarge);
        return;
    }
    if (!session_.isConnected()) {
        finish(SendOutcome::NoServer);
        return;
    }
    lastSend_.start();
    // Kept before it leaves: whatever happens to the connection or the server now, it goes
    // again until the receipt comes.
    outbox_.add({classNumber_, program, QDateTime::currentMSecsSinceEpoch(), login_});
    publishHandIn(program);
    const QString handIn = program.handIn;
    QTimer::singleShot(receiptTimeoutMs_, this, [this, handIn] {
        if (outbox_.find(handIn)) {
            setOverdue(handIn, true);
            finish(SendOutcome::Undelivered);
        }
    });
}

// Under this connection's id: the receipt comes back on this connection's topic.
void MqttNetworkClient::publishHandIn(Program program) {
    program.id = clientId();
    session_.publish(PupilTopic(classNumber_, Channel::Inbox, clientId()), EncodeProgram(program),
                     false);
}

void MqttNetworkClient::resendWaiting() {
    if (!session_.isConnected())
        return;
    resend_.clear();
    for (const Outbox::Entry& e : waiting())
        resend_.append(e.program.handIn);
    for (int i = 0; i < 5 && !resend_.isEmpty(); ++i)
        resendNext();
    if (!resend_.isEmpty())
        resendTimer_.start();
}

void MqttNetworkClient::resendNext() {
    if (resend_.isEmpty() || !session_.isConnected()) {
        resendTimer_.stop();
        return;
    }
    if (const Outbox::Entry* entry = outbox_.find(resend_.takeFirst()))
        publishHandIn(entry->program);
}

QList<Outbox::Entry> MqttNetworkClient::waiting() const {
    QList<Outbox::Entry> list = outbox_.entries(classNumber_);
    // Before the first Connect nobody has logged in yet: all of them wait.
    if (!login_.isEmpty())
        list.removeIf(
            [this](const Outbox::Entry& e) { return !e.login.isEmpty() && e.login != login_; });
    return list;
}

void MqttNetworkClient::setOverdue(const QString& handIn, bool overdue) {
    if (overdue_.contains(handIn) == overdue)
        return;
    if (overdue)
        overdue_.insert(handIn);
    else
        overdue_.remove(handIn);
    emit deliveryChanged();
}

void MqttNetworkClient::receiptArrived(const QByteArray& payload) {
    const auto handIn = DecodeReceipt(payload);
    if (!handIn || !outbox_.remove(*handIn))
        return;
    resend_.removeAll(*handIn);
    setOverdue(*handIn, false);
    finish(SendOutcome::Sent);
}

// Always from the event loop, never inside SendProgram: the caller's frame ends first.
void MqttNetworkClient::finish(SendOutcome outcome) {
    QMetaObject::invokeMethod(
        this, [this, outcome] { emit SendFinished(outcome); }, Qt::QueuedConnection);
}

void MqttNetworkClient::received(const QString& topic, const QByteArray& payload, bool retained) {
    if (topic == Topic(classNumber_, Channel::Server)) {
        const auto status = DecodeServerStatus(payload);
        if (!status)
            return;
        if (status->code == ServerRunning) {
            const bool known = serverText_ == status->text && !serverEnded_;
            serverText_ = status->text;
            serverEnded_ = false;
            if (!(retained && known))
                emit Message(ServerRunning, status->text);
            // A server announcing itself live asks who is there, and may have missed what
            // was handed in before it listened.
            if (!retained) {
                announcePresence();
                resendWaiting();
            }
        } else {
            // An end is news only to a client that saw the server run, or heard it live.
            const bool news = !serverEnded_ && (serverText_ || !retained);
            serverEnded_ = true;
            if (news)
                emit Message(ServerEnded, QString());
        }
    } else if (topic == Topic(classNumber_, Channel::Network)) {
        const auto code = DecodeNetworkStatus(payload);
        if (!code)
            return;
        const bool known = networkCode_ == *code;
        networkCode_ = *code;
        if (!(retained && known))
            emit Message(*code, QString());
    } else if (topic == Topic(classNumber_, Channel::Programs) ||
               topic == PupilTopic(classNumber_, Channel::Direct, clientId())) {
        const auto program = DecodeProgram(payload);
        // Programs are handed out live only; a retained one would come back on every
        // reconnection. The relay returns a pupil's own program, which it already has.
        if (!program || retained ||
            (!program->id.isEmpty() &&
             (program->id == clientId() || program->id == RelayId(clientId()))))
            return;
        // Only the teacher's login writes here; what it relays names the pupil's connection.
        const bool fromTeacher = program->id.isEmpty();
        emit DataArrival(fromTeacher ? program->from : CleanName(program->from, program->id),
                         program->comment, program->lines, fromTeacher);
    } else if (topic == PupilTopic(classNumber_, Channel::Receipts, clientId())) {
        receiptArrived(payload);
    }
}
