#include "network/net/MqttNetworkClient.h"
#include "network/net/ClassProtocol.h"
#include "network/net/SenderName.h"
#include <QDateTime>
#include <QSettings>
#include <QTimer>
#include <QUuid>

using namespace ClassProtocol;

MqttNetworkClient::MqttNetworkClient(QObject* parent) : NetworkClient(parent) {
    // The client id names this connection's inbox topic; the relay hands it back with the
    // program, so that the pupil does not get its own program back.
    session_.setIdentity(
        QStringLiteral("zeko-") + QUuid::createUuid().toString(QUuid::WithoutBraces), true);
    connect(&session_, &MqttSession::messageArrived, this, &MqttNetworkClient::received);
    connect(&session_, &MqttSession::published, this, &MqttNetworkClient::acknowledged);
    connect(&session_, &MqttSession::connected, this, &MqttNetworkClient::announcePresence);
    connect(&session_, &MqttSession::connected, this, &NetworkClient::connectionChanged);
    connect(&session_, &MqttSession::disconnected, this, &NetworkClient::connectionChanged);
    subscribe();
}

bool MqttNetworkClient::hasServer() const {
    return server_ || !QSettings(QStringLiteral("zeko"), QStringLiteral("zeko"))
                           .value(QStringLiteral("network/ip_address"))
                           .toString()
                           .trimmed()
                           .isEmpty();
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
    subscribe();
    // Another class is another login.
    if (session_.isRunning())
        Connect();
}

void MqttNetworkClient::announcePresence() {
    session_.publish(
        PupilTopic(classNumber_, Channel::Pupils, clientId()),
        EncodePresence({userName(), QDateTime::currentDateTimeUtc().toMSecsSinceEpoch()}), true);
}

void MqttNetworkClient::subscribe() {
    session_.setSubscriptions({Topic(classNumber_, Channel::Server),
                               Topic(classNumber_, Channel::Network),
                               Topic(classNumber_, Channel::Programs),
                               PupilTopic(classNumber_, Channel::Direct, clientId())});
}

void MqttNetworkClient::Connect() {
    QString host;
    int port = 0;
    QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
    if (server_) {
        std::tie(host, port) = *server_;
    } else {
        host = settings.value(QStringLiteral("network/ip_address")).toString().trimmed();
        bool ok = false;
        port = settings.value(QStringLiteral("network/port")).toString().trimmed().toInt(&ok);
        if (!ok)
            port = 0;
    }
    // A wrong address in the settings leaves the client quietly unconnected, as an empty one.
    if (host.isEmpty() || port < 1 || port > 65535)
        return;
    // The class password is meant for the system-wide settings; it is never shown or logged.
    QByteArray password = password_.value_or(
        settings.value(QStringLiteral("network/class_password")).toString().toUtf8());
    session_.setCredentials(ClassLogin(classNumber_), password);
    session_.setWill(PupilTopic(classNumber_, Channel::Pupils, clientId()), QByteArray(), true);
    password.fill('\0');
    session_.setServer(host, port);
    session_.start();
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
    const QByteArray payload = EncodeProgram({userName(), QString(), lines, clientId()});
    if (payload.isEmpty()) {
        finish(SendOutcome::TooLarge);
        return;
    }
    const int id =
        session_.isConnected()
            ? session_.publish(PupilTopic(classNumber_, Channel::Inbox, clientId()), payload, false)
            : -1;
    if (id < 0) {
        finish(SendOutcome::NoServer);
        return;
    }
    lastSend_.start();
    waiting_.insert(id);
    QTimer::singleShot(ackTimeoutMs_, this, [this, id] {
        if (waiting_.remove(id))
            finish(SendOutcome::NoAcknowledgement);
    });
}

void MqttNetworkClient::acknowledged(int messageId) {
    if (waiting_.remove(messageId))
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
            // A server announcing itself live asks who is there.
            if (!retained)
                announcePresence();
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
        if (!program || retained || (!program->id.isEmpty() && program->id == clientId()))
            return;
        emit DataArrival(program->from, program->comment, program->lines);
    }
}
