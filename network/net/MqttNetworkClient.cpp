#include "network/net/MqttNetworkClient.h"
#include "network/net/ClassProtocol.h"
#include "network/net/NetworkSettings.h"
#include "network/net/Roster.h"
#include "network/net/SenderName.h"
#include <QDateTime>
#include <QTimer>
#include <QUuid>
#include <algorithm>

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
        // This connection hears for itself which classes are served.
        stopLook();
        served_.clear();
        settleServed();
        emit connectionChanged();
        // What has no receipt goes again once the server's state, and with it its limit, is
        // heard (the broker may have lost what it took before it went).
    });
    connect(&session_, &MqttSession::disconnected, this, [this] {
        served_.clear();
        resend_.clear();
        resendTimer_.stop();
        emit connectionChanged();
    });
    // The servers' states come in any order: another class's before the class's own.
    servedSettle_.setSingleShot(true);
    servedSettle_.setInterval(1000);
    connect(&servedSettle_, &QTimer::timeout, this, [this] {
        if (!classesServedInstead().isEmpty())
            emit connectionChanged();
    });
    resendTimer_.setSingleShot(true);
    connect(&resendTimer_, &QTimer::timeout, this, &MqttNetworkClient::resendNext);
    clock_.start();
    subscribe();
}

void MqttNetworkClient::setOutboxFolder(const QString& folder) {
    // What the outbox's index does not vouch for is read in the background; once it is in,
    // it waits like the rest, and goes if the server is already heard.
    outbox_.setFolder(folder, [this] {
        markWaitingOverdue();
        if (serverText_ && !serverEnded_)
            resendWaiting();
    });
    // Left by an earlier run: not confirmed, so the pupil is told until the receipts come.
    markWaitingOverdue();
}

void MqttNetworkClient::markWaitingOverdue() {
    overdue_.clear();
    for (const Outbox::Entry& e : waiting())
        overdue_.insert(e.handIn);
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
    held_.clear();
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
                               Topic(classNumber_, Channel::Programs), AllServerTopics(),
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
    if (refusal == LoginRefusal::NotThisClass || refusal == LoginRefusal::WrongPupilPassword)
        lookForServedClasses();
    if (refusal == refusal_)
        return;
    refusal_ = refusal;
    emit connectionChanged();
}

QList<int> MqttNetworkClient::classesServedInstead() const {
    if (servedSettle_.isActive() || served_.isEmpty() || served_.contains(classNumber_) ||
        (serverText_ && !serverEnded_))
        return {};
    QList<int> classes = served_.values();
    std::sort(classes.begin(), classes.end());
    return classes;
}

void MqttNetworkClient::settleServed() {
    const bool told = !classesServedInstead().isEmpty();
    servedSettle_.start();
    if (told)
        emit connectionChanged();
}

void MqttNetworkClient::servedMessage(int classNumber, const QByteArray& payload) {
    const auto status = DecodeServerStatus(payload);
    const QList<int> before = classesServedInstead();
    if (status && status->code == ServerRunning)
        served_.insert(classNumber);
    else
        served_.remove(classNumber);
    if (classesServedInstead() != before)
        emit connectionChanged();
}

// Under the class proposed, as this pupil: the class login with the class password, or the
// pupil's own 出席番号 in that class with its password. It only listens, and stays while the
// login chosen is refused, so that a server started for the class chosen is seen at once.
void MqttNetworkClient::lookForServedClasses() {
    const int proposed = NetworkSettings::proposedClass();
    if (look_ || looked_ || !IsClassNumber(proposed) || proposed == classNumber_)
        return;
    looked_ = true;
    const std::optional<PupilSignIn> signIn = signIn_ ? signIn_ : PupilSignIn::read(classNumber_);
    const bool pupil = signIn && signIn->classNumber == classNumber_;
    QByteArray password =
        pupil ? signIn->password : (password_ ? *password_ : NetworkSettings::classPassword());
    look_ = std::make_unique<MqttSession>();
    look_->setIdentity(QStringLiteral("zeko-look-") + QUuid::createUuid().toString(QUuid::Id128),
                       true);
    look_->setServer(session_.host(), session_.port());
    look_->setCredentials(pupil ? Roster::Login(proposed, signIn->number) : ClassLogin(proposed),
                          password);
    password.fill('\0');
    look_->setSubscriptions({AllServerTopics()});
    connect(look_.get(), &MqttSession::messageArrived, this,
            [this](const QString& topic, const QByteArray& payload, bool) {
                if (const int server = ServerClassOf(topic); server >= 0)
                    servedMessage(server, payload);
            });
    connect(look_.get(), &MqttSession::connected, this, &MqttNetworkClient::settleServed);
    // Not that class either: there is nothing to learn.
    connect(look_.get(), &MqttSession::refused, this, [this, look = look_.get()] {
        QTimer::singleShot(0, this, [this, look] {
            if (look_.get() == look)
                stopLook();
        });
    });
    look_->start();
}

void MqttNetworkClient::stopLook() {
    if (!look_)
        return;
    look_->stop(0);
    look_.reset();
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
    stopLook();
    looked_ = false;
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
    // again until the receipt comes, and only under the login it was handed in under. Should
    // the disk not take it, it goes all the same, and the pupil is told at once that it lives
    // only in this run of the program.
    const QString handIn = program.handIn;
    const bool kept =
        outbox_.add(classNumber_, program, QDateTime::currentMSecsSinceEpoch(), login_);
    // Ahead of older ones still waiting for room within the server's limit.
    resend_.prepend(handIn);
    resendNext();
    if (!kept) {
        setOverdue(handIn, true);
        finish(SendOutcome::NotKept);
        return;
    }
    QTimer::singleShot(receiptTimeoutMs_, this, [this, handIn] {
        if (outbox_.find(handIn) && !held_.contains(handIn)) {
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
    // Oldest first: none goes before the outbox has been read whole.
    if (!session_.isConnected() || outbox_.loading())
        return;
    resend_.clear();
    for (const Outbox::Entry& e : waiting()) {
        if (!held_.contains(e.handIn))
            resend_.append(e.handIn);
    }
    resendNext();
}

// The console counts a pupil's hand-ins in windows of limit_.ms from the first it takes; a
// window of the pupil's own, a little longer, never puts more into one of them than it takes,
// also when the messages travel at different speeds.
bool MqttNetworkClient::withinLimit() {
    constexpr qint64 Slack = 2000;
    const qint64 now = clock_.elapsed();
    while (!sentAt_.isEmpty() && now - sentAt_.first() >= limit_.ms + Slack)
        sentAt_.removeFirst();
    if (sentAt_.size() < limit_.handIns)
        return true;
    resendTimer_.start(int(sentAt_.first() + limit_.ms + Slack - now));
    return false;
}

void MqttNetworkClient::resendNext() {
    while (!resend_.isEmpty() && session_.isConnected() && withinLimit()) {
        const QString handIn = resend_.takeFirst();
        // Queued under another login than the one connected now: it is not this pupil's.
        const Outbox::Entry* entry = outbox_.find(handIn);
        if (!entry || (!entry->login.isEmpty() && entry->login != login_))
            continue;
        const auto program = outbox_.read(handIn);
        if (!program) {
            setOverdue(handIn, false);
            continue;
        }
        sentAt_.append(clock_.elapsed());
        publishHandIn(*program);
    }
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

QList<WaitingProgram> MqttNetworkClient::waitingPrograms() const {
    QList<WaitingProgram> list;
    for (const Outbox::Entry& e : waiting())
        list.append({e.handIn, e.lines, QDateTime::fromMSecsSinceEpoch(e.queued)});
    return list;
}

// Read from its file only now; one that has gone is no longer waiting.
std::optional<QStringList> MqttNetworkClient::waitingProgram(const QString& handIn) {
    const auto program = outbox_.read(handIn);
    if (!program) {
        setOverdue(handIn, false);
        return std::nullopt;
    }
    return program->lines;
}

void MqttNetworkClient::receiptArrived(const QByteArray& payload) {
    const auto handIn = DecodeReceipt(payload);
    const Outbox::Entry* entry = handIn ? outbox_.find(*handIn) : nullptr;
    if (!entry) {
        // One whose file is still being read is confirmed all the same: it does not go again.
        if (handIn)
            outbox_.remove(*handIn);
        return;
    }
    const int lines = entry->lines;
    const QDateTime handedIn = QDateTime::fromMSecsSinceEpoch(entry->queued);
    outbox_.remove(*handIn);
    resend_.removeAll(*handIn);
    held_.remove(*handIn);
    const bool waited = overdue_.contains(*handIn);
    setOverdue(*handIn, false);
    finish(SendOutcome::Sent);
    if (waited)
        QMetaObject::invokeMethod(
            this, [this, lines, handedIn] { emit SentFromOutbox(lines, handedIn); },
            Qt::QueuedConnection);
}

// Not taken: the teacher has closed the network. It stays in the outbox and goes again when
// the network opens; the pupil is told once.
void MqttNetworkClient::refusalArrived(const QByteArray& payload) {
    const auto handIn = DecodeRefusal(payload);
    if (!handIn || !outbox_.find(*handIn) || held_.contains(*handIn))
        return;
    held_.insert(*handIn);
    resend_.removeAll(*handIn);
    setOverdue(*handIn, true);
    finish(SendOutcome::NetworkClosed);
}

// Always from the event loop, never inside SendProgram: the caller's frame ends first.
void MqttNetworkClient::finish(SendOutcome outcome) {
    QMetaObject::invokeMethod(
        this, [this, outcome] { emit SendFinished(outcome); }, Qt::QueuedConnection);
}

void MqttNetworkClient::received(const QString& topic, const QByteArray& payload, bool retained) {
    if (const int server = ServerClassOf(topic); server >= 0)
        servedMessage(server, payload);
    if (topic == Topic(classNumber_, Channel::Server)) {
        const auto status = DecodeServerStatus(payload);
        if (!status)
            return;
        if (status->code == ServerRunning) {
            limit_ = status->limit.isValid() ? status->limit : DefaultHandInLimit;
            const bool known = serverText_ == status->text && !serverEnded_;
            serverText_ = status->text;
            serverEnded_ = false;
            if (!(retained && known))
                emit Message(ServerRunning, status->text);
            // A server announcing itself live asks who is there. Live or kept, it is there
            // now, and what was handed in before it listened (or before this connection)
            // goes again, within the limit it names.
            if (!retained)
                announcePresence();
            resendWaiting();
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
        // Open again: what the console refused while it was closed goes now.
        if (*code == NetworkOpen && !held_.isEmpty()) {
            held_.clear();
            resendWaiting();
        }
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
        refusalArrived(payload);
    }
}
