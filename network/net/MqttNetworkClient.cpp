#include "network/net/MqttNetworkClient.h"
#include "network/net/ClassProtocol.h"
#include "network/net/SenderName.h"
#include <QSettings>
#include <QUuid>

using namespace ClassProtocol;

MqttNetworkClient::MqttNetworkClient(QObject* parent)
    : NetworkClient(parent), token_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    connect(&session_, &MqttSession::messageArrived, this, &MqttNetworkClient::received);
    subscribe();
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
}

void MqttNetworkClient::subscribe() {
    session_.setSubscriptions({Topic(classNumber_, Channel::Server),
                               Topic(classNumber_, Channel::Network),
                               Topic(classNumber_, Channel::Programs)});
}

void MqttNetworkClient::Connect() {
    QString host;
    int port = 0;
    if (server_) {
        std::tie(host, port) = *server_;
    } else {
        QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
        host = settings.value(QStringLiteral("network/ip_address")).toString().trimmed();
        bool ok = false;
        port = settings.value(QStringLiteral("network/port")).toString().trimmed().toInt(&ok);
        if (!ok)
            port = 0;
    }
    // A wrong address in the settings leaves the client quietly unconnected, as an empty one.
    if (host.isEmpty() || port < 1 || port > 65535)
        return;
    session_.setServer(host, port);
    session_.start();
}

void MqttNetworkClient::SendProgram(const QStringList& lines) {
    const QByteArray payload = EncodeProgram({userName(), QString(), lines, token_});
    if (payload.isEmpty())
        return;
    session_.publish(Topic(classNumber_, Channel::Inbox), payload, false);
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
    } else if (topic == Topic(classNumber_, Channel::Programs)) {
        const auto program = DecodeProgram(payload);
        // Programs are handed out live only; a retained one would come back on every
        // reconnection. The relay returns a pupil's own program, which it already has.
        if (!program || retained || (!program->id.isEmpty() && program->id == token_))
            return;
        emit DataArrival(program->from, program->comment, program->lines);
    }
}
