/*
 * Drives a libmosquitto client from the Qt event loop, with no network thread. Socket notifiers
 * run the library's read and write steps, and a one-second timer runs its housekeeping. afterLoop
 * checks each step and turns an error or a changed socket into lost(), which drops the notifiers
 * and, while running, calls attempt() again after a delay that doubles up to a ceiling. Library
 * callbacks only record state and queue signals through later(), and incoming messages go out one
 * per event-loop turn. setIdentity must come before start, because it rebuilds the library handle.
 */
#include "network/net/MqttSession.h"
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <algorithm>
#include <mosquitto.h>
#include <poll.h>

namespace {

// Passed to each connect; the one-second housekeeping timer sends the pings that keep the
// connection within it.
constexpr int KeepAliveSeconds = 20;

void InitLibrary() {
    // A function-local static runs once per process, however many sessions are built, so the
    // library is set up only once.
    static const int done = mosquitto_lib_init();
    (void)done;
}

} // namespace

MqttSession::MqttSession(QObject* parent) : QObject(parent) {
    InitLibrary();
    create();

    miscTimer_.setInterval(1000);
    // Housekeeping goes through afterLoop like reads and writes, so a failure found there also
    // counts as a lost connection.
    connect(&miscTimer_, &QTimer::timeout, this, [this] { afterLoop(mosquitto_loop_misc(mosq_)); });
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &MqttSession::attempt);
    connectTimer_.setSingleShot(true);
    // Bounds the wait for the broker's answer: a connection still unanswered when this fires is
    // treated as lost and retried.
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (!connected_)
            lost();
    });
    // Zero interval, so each message goes out on its own pass of the event loop, outside the
    // library call that received it.
    deliverTimer_.setSingleShot(true);
    deliverTimer_.setInterval(0);
    connect(&deliverTimer_, &QTimer::timeout, this, &MqttSession::deliverOne);
}

void MqttSession::deliverOne() {
    if (inbound_.isEmpty())
        return;
    const Inbound message = inbound_.takeFirst();
    // Restarted before the emit, so the rest still follow if a slot stops the session or sets a
    // new identity.
    if (!inbound_.isEmpty())
        deliverTimer_.start();
    emit messageArrived(message.topic, message.payload, message.retained);
}

void MqttSession::create() {
    const QByteArray id = clientId_.toUtf8();
    // With an empty id the library makes one up. `this` comes back as `self` in every static
    // callback below.
    mosq_ = mosquitto_new(clientId_.isEmpty() ? nullptr : id.constData(), cleanSession_, this);
    // Programs and states are small single messages: waiting to fill packets only delays them.
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(mosq_, &MqttSession::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttSession::onDisconnect);
    mosquitto_message_callback_set(mosq_, &MqttSession::onMessage);
    mosquitto_publish_callback_set(mosq_, &MqttSession::onPublish);
    mosquitto_subscribe_callback_set(mosq_, &MqttSession::onSubscribe);
}

void MqttSession::setIdentity(const QString& clientId, bool cleanSession) {
    // The client id is fixed when the handle is made, so a running session keeps its identity and
    // the call does nothing.
    if (running_)
        return;
    dropNotifiers();
    mosquitto_destroy(mosq_);
    clientId_ = clientId;
    cleanSession_ = cleanSession;
    // Message ids belong to the old handle, so its pending acknowledgements are dropped with it.
    unacknowledged_.clear();
    create();
}

MqttSession::~MqttSession() {
    dropNotifiers();
    mosquitto_destroy(mosq_);
    password_.fill('\0');
}

void MqttSession::setServer(const QString& host, int port) {
    host_ = host;
    port_ = port;
}

void MqttSession::setCredentials(const QString& user, const QByteArray& password) {
    // The old password bytes are overwritten before the new value replaces them.
    password_.fill('\0');
    user_ = user;
    password_ = password;
}

void MqttSession::setWill(const QString& topic, const QByteArray& payload, bool retain) {
    willTopic_ = topic;
    willPayload_ = payload;
    willRetain_ = retain;
}

void MqttSession::setRetryDelays(int firstMs, int longestMs) {
    // Example: (0, 500) gives a first delay of 1 and a ceiling of 500; (2000, 1000) gives 2000 for
    // both.
    firstRetryMs_ = std::max(1, firstMs);
    longestRetryMs_ = std::max(firstRetryMs_, longestMs);
    retryMs_ = firstRetryMs_;
}

void MqttSession::setSubscriptions(const QStringList& topics) {
    // While connected, only the difference goes to the broker. Otherwise the list is only stored,
    // and onConnect subscribes to all of it.
    if (connected_) {
        for (const QString& t : topics_) {
            if (!topics.contains(t))
                mosquitto_unsubscribe(mosq_, nullptr, t.toUtf8().constData());
        }
        for (const QString& t : topics) {
            if (!topics_.contains(t))
                mosquitto_subscribe(mosq_, nullptr, t.toUtf8().constData(), 1);
        }
    }
    topics_ = topics;
    // A queued subscribe packet makes the library want to write, so the write notifier must be
    // switched on.
    updateWriteNotifier();
}

void MqttSession::start() {
    running_ = true;
    retryMs_ = firstRetryMs_;
    retryTimer_.stop();
    if (connected_) {
        connected_ = false;
        // A restart while connected reports the old connection as gone before the new attempt
        // begins.
        later([this] { emit disconnected(); });
    }
    attempt();
}

void MqttSession::attempt() {
    // The library may close or reopen its socket on connect, so the old notifiers must let go of
    // it first.
    dropNotifiers();
    if (!running_)
        return;
    // Credentials and will are set again on each attempt, so changes made between attempts take
    // effect.
    const QByteArray user = user_.toUtf8();
    mosquitto_username_pw_set(mosq_, user_.isEmpty() ? nullptr : user.constData(),
                              user_.isEmpty() ? nullptr : password_.constData());
    mosquitto_will_clear(mosq_);
    if (!willTopic_.isEmpty())
        mosquitto_will_set(mosq_, willTopic_.toUtf8().constData(), int(willPayload_.size()),
                           willPayload_.constData(), 1, willRetain_);
    // The asynchronous connect starts the TCP handshake without waiting for it; the
    // CONNECT packet goes out once the socket turns writable.
    const int rc =
        mosquitto_connect_async(mosq_, host_.toUtf8().constData(), port_, KeepAliveSeconds);
    // A failed start, or one that leaves no socket, goes through lost() so that a retry is still
    // scheduled.
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(mosq_) < 0) {
        lost();
        return;
    }
    watchSocket();
    connectTimer_.start(connectTimeoutMs_);
}

void MqttSession::watchSocket() {
    socket_ = mosquitto_socket(mosq_);
    // The write notifier stays off unless the library has something to send; a writable socket
    // would otherwise fire it on every turn.
    readNotifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, &MqttSession::readReady);
    writeNotifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Write);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, &MqttSession::writeReady);
    updateWriteNotifier();
    miscTimer_.start();
}

// The notifiers must let go of the descriptor before the library closes or reuses it; one
// of them may be the sender of the running slot, so it is only deleted later.
void MqttSession::dropNotifiers() {
    for (auto* n : {&readNotifier_, &writeNotifier_}) {
        if (*n) {
            (*n)->setEnabled(false);
            n->release()->deleteLater();
        }
    }
    socket_ = -1;
    miscTimer_.stop();
}

void MqttSession::updateWriteNotifier() {
    if (writeNotifier_)
        writeNotifier_->setEnabled(mosquitto_want_write(mosq_));
}

void MqttSession::readReady() {
    afterLoop(mosquitto_loop_read(mosq_, 1));
}

void MqttSession::writeReady() {
    afterLoop(mosquitto_loop_write(mosq_, 1));
}

void MqttSession::afterLoop(int rc) {
    // Notifiers already dropped, by stop or lost: any late result is ignored.
    if (socket_ < 0)
        return;
    // A socket that has changed means the library closed or reopened it during the step, so the
    // notifiers now watch a stale descriptor.
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(mosq_) != socket_) {
        lost();
        return;
    }
    updateWriteNotifier();
}

void MqttSession::lost() {
    dropNotifiers();
    connectTimer_.stop();
    if (connected_) {
        connected_ = false;
        later([this] { emit disconnected(); });
    }
    if (running_) {
        const int delay = retryMs_;
        retryTimer_.start(delay);
        // Example with delays 500 and 4000: attempts wait 500, 1000, 2000, 4000, then 4000 each
        // time. A successful connect resets this in onConnect.
        retryMs_ = std::min(retryMs_ * 2, longestRetryMs_);
        later([this, delay] { emit retryScheduled(delay); });
    }
}

int MqttSession::publish(const QString& topic, const QByteArray& payload, bool retain) {
    int mid = -1;
    const int rc = mosquitto_publish(mosq_, &mid, topic.toUtf8().constData(), int(payload.size()),
                                     payload.constData(), 1, retain);
    updateWriteNotifier();
    if (rc != MOSQ_ERR_SUCCESS)
        return -1;
    // The id stays here until the broker's acknowledgement reaches onPublish; drain waits on this
    // set. A failed call returns -1 and records nothing.
    unacknowledged_.insert(mid);
    return mid;
}

bool MqttSession::drain(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (socket_ >= 0 && !unacknowledged_.isEmpty()) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            return false;
        const bool writing = mosquitto_want_write(mosq_);
        pollfd p{socket_, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        // A timeout or an interrupted poll only loops; the deadline check above then ends the
        // wait.
        if (::poll(&p, 1, left) <= 0)
            continue;
        if (p.revents & POLLOUT)
            afterLoop(mosquitto_loop_write(mosq_, 1));
        // afterLoop may have called lost() during the write, so the socket is checked again before
        // reading.
        if (socket_ >= 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            afterLoop(mosquitto_loop_read(mosq_, 1));
    }
    return unacknowledged_.isEmpty();
}

bool MqttSession::flush(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (socket_ >= 0 && mosquitto_want_write(mosq_)) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            return false;
        pollfd p{socket_, POLLOUT, 0};
        if (::poll(&p, 1, left) <= 0)
            continue;
        afterLoop(mosquitto_loop_write(mosq_, 1));
    }
    return !mosquitto_want_write(mosq_);
}

void MqttSession::stop(int timeoutMs) {
    // Cleared first, so a failure met while draining or flushing does not schedule a retry.
    running_ = false;
    retryTimer_.stop();
    connectTimer_.stop();
    if (socket_ >= 0 && connected_) {
        // The last messages are acknowledged first: a connection closed under the broker's
        // answer would count as lost, and the broker would publish the will after all.
        drain(timeoutMs);
        // Writing the DISCONNECT packet makes the library close the socket.
        mosquitto_disconnect(mosq_);
        flush(timeoutMs);
    }
    dropNotifiers();
    if (connected_) {
        connected_ = false;
        later([this] { emit disconnected(); });
    }
}

void MqttSession::later(std::function<void()> action) {
    // Signals leave through the event loop, never from inside a library callback or the caller's
    // own frame.
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void MqttSession::onConnect(mosquitto*, void* self, int rc) {
    auto* s = static_cast<MqttSession*>(self);
    // A nonzero code is the broker's refusal of the login. It is reported, and the retry comes
    // from the connect timer.
    if (rc != 0) {
        s->later([s, rc] { emit s->refused(rc); });
        return;
    }
    s->connected_ = true;
    s->retryMs_ = s->firstRetryMs_;
    s->connectTimer_.stop();
    s->unsubscribed_.clear();
    // Every topic is subscribed again on each connection. Only these ids are tracked, so
    // subscribed fires once the last of them is acknowledged, or at once when there are none.
    for (const QString& t : s->topics_) {
        int mid = -1;
        if (mosquitto_subscribe(s->mosq_, &mid, t.toUtf8().constData(), 1) == MOSQ_ERR_SUCCESS)
            s->unsubscribed_.insert(mid);
    }
    s->later([s] { emit s->connected(); });
    if (s->unsubscribed_.isEmpty())
        s->later([s] { emit s->subscribed(); });
}

void MqttSession::onSubscribe(mosquitto*, void* self, int mid, int, const int*) {
    auto* s = static_cast<MqttSession*>(self);
    // Subscriptions made by setSubscriptions are not tracked, so their acknowledgements never emit
    // subscribed.
    if (s->unsubscribed_.remove(mid) && s->unsubscribed_.isEmpty())
        s->later([s] { emit s->subscribed(); });
}

// A lost connection is noticed after the library call returns (see afterLoop).
void MqttSession::onDisconnect(mosquitto*, void*, int) {}

void MqttSession::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* s = static_cast<MqttSession*>(self);
    const QString topic = QString::fromUtf8(message->topic);
    // Topic and payload are copied, because the library's message is only valid during this
    // callback and delivery comes later.
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    s->inbound_.append({topic, payload, bool(message->retain)});
    if (!s->deliverTimer_.isActive())
        s->deliverTimer_.start();
}

void MqttSession::onPublish(mosquitto*, void* self, int mid) {
    auto* s = static_cast<MqttSession*>(self);
    s->unacknowledged_.remove(mid);
    s->later([s, mid] { emit s->published(mid); });
}
