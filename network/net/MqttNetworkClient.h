#pragma once
#include "network/net/MqttSession.h"
#include "network/net/NetworkClient.h"
#include <QElapsedTimer>
#include <QSet>
#include <optional>

// The pupil's side of the classroom network over MQTT. It logs in with its class's login,
// listens to the server, network and programs topics of its class and hands programs in on
// its own inbox topic, where the classroom console picks them up. Retained states seen again
// after a reconnection are not reported twice.
class MqttNetworkClient : public NetworkClient {
    Q_OBJECT
public:
    explicit MqttNetworkClient(QObject* parent = nullptr);

    // Reads "network"/"ip_address", "network"/"port" and "network"/"class_password" of the
    // settings unless setServer and setClassPassword gave them, then connects in the
    // background.
    void Connect() override;
    // Sends the lines with an empty comment at quality 1; SendFinished tells how it went.
    void SendProgram(const QStringList& lines) override;

    // 0 for "クラスなし", 1 to 15 for the classes.
    void setClassNumber(int classNumber) override;
    int classNumber() const { return classNumber_; }
    void setServer(const QString& host, int port);
    void setClassPassword(const QByteArray& password) { password_ = password; }
    void setUserName(const QString& name) { userName_ = name; }
    QString userName() const;
    QString clientId() const { return session_.clientId(); }

    // A pupil sends at most one program in this time (3 s); tests shorten it.
    void setSendInterval(int ms) { sendIntervalMs_ = ms; }
    // A program the server has not taken within this time (4 s) counts as not sent.
    void setAcknowledgementTimeout(int ms) { ackTimeoutMs_ = ms; }

    bool hasServer() const override;
    bool isConnected() const override { return session_.isConnected(); }
    // For tests and the benchmark: the delays between attempts, and the underlying link.
    MqttSession& session() { return session_; }

private:
    // Present while connected: retained, so that a console started later sees it too, and
    // cleared by the will when the connection goes.
    void announcePresence();
    void subscribe();
    void received(const QString& topic, const QByteArray& payload, bool retained);
    void acknowledged(int messageId);
    void finish(SendOutcome outcome);

    MqttSession session_;
    int classNumber_ = 0;
    std::optional<std::pair<QString, int>> server_;
    std::optional<QByteArray> password_;
    QString userName_;
    // What this client last reported, so that retained copies are not reported again.
    std::optional<QString> serverText_; // the 220 text; empty optional before any 220
    bool serverEnded_ = false;
    int networkCode_ = 0;
    // Sends waiting for the broker's acknowledgement, by message id.
    QSet<int> waiting_;
    QElapsedTimer lastSend_;
    int sendIntervalMs_ = 3000;
    int ackTimeoutMs_ = 4000;
};
