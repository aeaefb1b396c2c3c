#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;

// One MQTT connection driven by the Qt event loop of the thread that owns it: socket
// notifiers for reading and writing, a timer for the keep-alive. Connecting never blocks on
// the network (only a host name lookup may), and a lost broker is tried again in the
// background with a growing delay. Every signal is raised from the event loop, never from
// inside the library, so a handler may open a modal dialog.
class MqttSession : public QObject {
    Q_OBJECT
public:
    explicit MqttSession(QObject* parent = nullptr);
    ~MqttSession() override;

    // The client id the broker knows this connection by (a random one when empty), and
    // whether the broker forgets the session on disconnect. Only while not running.
    void setIdentity(const QString& clientId, bool cleanSession);
    QString clientId() const { return clientId_; }

    // These take effect at the next connection attempt.
    void setServer(const QString& host, int port);
    void setCredentials(const QString& user, const QByteArray& password);
    void setWill(const QString& topic, const QByteArray& payload, bool retain);
    void setRetryDelays(int firstMs, int longestMs);
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }

    // The topics are subscribed again on every connection; changing them while connected
    // unsubscribes the old ones at once.
    void setSubscriptions(const QStringList& topics);

    // Starts connecting; a connection already under way is dropped first.
    void start();
    // Ends the connection: a clean disconnect (the broker drops the will) written out for
    // at most timeoutMs, then no more retries.
    void stop(int timeoutMs = 1000);

    bool isConnected() const { return connected_; }
    bool isRunning() const { return running_; }
    QString host() const { return host_; }
    int port() const { return port_; }

    // Queues a message at quality 1; the message id, or -1 when it could not be queued.
    int publish(const QString& topic, const QByteArray& payload, bool retain);
    // Writes what is queued, waiting at most timeoutMs; true when nothing is left.
    bool flush(int timeoutMs);
    // Works the connection until the broker has acknowledged every message published,
    // waiting at most timeoutMs; true when none is left unacknowledged.
    bool drain(int timeoutMs);

signals:
    void connected();
    // The broker has taken every subscription made on connecting: from now on nothing sent
    // to those topics passes this connection by.
    void subscribed();
    void disconnected();
    // The broker answered the login with a refusal (4 bad user name or password,
    // 5 not authorised); the session goes on retrying.
    void refused(int code);
    void messageArrived(const QString& topic, const QByteArray& payload, bool retained);
    // The broker has taken the message with this id.
    void published(int messageId);
    // No connection now; the next attempt follows after this many milliseconds.
    void retryScheduled(int delayMs);

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);

    void create();
    void attempt();
    void afterLoop(int rc);
    void lost();
    void watchSocket();
    void dropNotifiers();
    void updateWriteNotifier();
    void readReady();
    void writeReady();
    void later(std::function<void()> action);
    void deliverOne();

    mosquitto* mosq_ = nullptr;
    QString clientId_;
    bool cleanSession_ = true;
    QString host_ = QStringLiteral("127.0.0.1");
    int port_ = 1883;
    QString user_;
    QByteArray password_;
    QString willTopic_;
    QByteArray willPayload_;
    bool willRetain_ = false;
    QStringList topics_;
    QSet<int> unacknowledged_;
    QSet<int> unsubscribed_; // the subscriptions of this connection the broker has not taken
    int firstRetryMs_ = 1000;
    int longestRetryMs_ = 30000;
    int retryMs_ = 1000;
    int connectTimeoutMs_ = 10000;
    bool running_ = false;
    bool connected_ = false;
    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QTimer miscTimer_;
    QTimer retryTimer_;
    QTimer connectTimer_;
    // Messages wait here and go out one per pass of the event loop, so that a burst of them
    // never holds up the window's own timers and input for long.
    struct Inbound {
        QString topic;
        QByteArray payload;
        bool retained;
    };
    QList<Inbound> inbound_;
    QTimer deliverTimer_;
};
