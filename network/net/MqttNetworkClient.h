#pragma once
#include "network/net/MqttSession.h"
#include "network/net/NetworkClient.h"
#include <optional>

// The pupil's side of the classroom network over MQTT. It listens to the server, network
// and programs topics of its class and sends programs to the class inbox, where the
// classroom console picks them up. Retained states seen again after a reconnection are not
// reported twice.
class MqttNetworkClient : public NetworkClient {
    Q_OBJECT
public:
    explicit MqttNetworkClient(QObject* parent = nullptr);

    // Reads "network"/"ip_address" and "network"/"port" of the settings unless setServer
    // gave the address, then connects in the background.
    void Connect() override;
    // Sends the lines with an empty comment; a program beyond the limits is not sent.
    void SendProgram(const QStringList& lines) override;

    // 0 for "クラスなし", 1 to 15 for the classes.
    void setClassNumber(int classNumber);
    int classNumber() const { return classNumber_; }
    void setServer(const QString& host, int port);
    void setUserName(const QString& name) { userName_ = name; }
    QString userName() const;

    bool isConnected() const { return session_.isConnected(); }
    // For tests and the benchmark: the delays between attempts, and the underlying link.
    MqttSession& session() { return session_; }

private:
    void subscribe();
    void received(const QString& topic, const QByteArray& payload, bool retained);

    MqttSession session_;
    int classNumber_ = 0;
    std::optional<std::pair<QString, int>> server_;
    QString userName_;
    QString token_;
    // What this client last reported, so that retained copies are not reported again.
    std::optional<QString> serverText_; // the 220 text; empty optional before any 220
    bool serverEnded_ = false;
    int networkCode_ = 0;
};
