#include "network/net/ClassroomConsole.h"
#include "network/net/ClassProtocol.h"
#include <QDateTime>
#include <QFileInfo>
#include <QSettings>
#include <QTime>
#include <QUuid>

using namespace ClassProtocol;

namespace {

// The broker gives a session to whoever connects under its name and pushes the holder off.
// A name anyone could guess would let a pupil's connection throw the console out, again and
// again; a random part, made once per class and kept in the settings, keeps the console's
// waiting session its own.
// The window and the terminal form each keep a session of their own, so that the one never
// pushes the other off.
QString ConsoleClientId(int classNumber, const QString& kind) {
    QSettings settings(QStringLiteral("zeko"), QStringLiteral("zeko"));
    const QString key = kind == u"console"
                            ? QStringLiteral("classroom/session_%1").arg(classNumber)
                            : QStringLiteral("classroom/%1_session_%2").arg(kind).arg(classNumber);
    const QString prefix =
        QStringLiteral("zeko-%1-%2-").arg(kind).arg(classNumber, 2, 10, QLatin1Char('0'));
    QString id = settings.value(key).toString();
    if (!id.startsWith(prefix)) {
        id = prefix + QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex());
        settings.setValue(key, id);
    }
    return id;
}

// The particle after the server's name: at once after a Japanese word (this computer's class
// server, port 0), after a space behind an address.
QString Particle(int port) {
    return port == 0 ? QStringLiteral("に") : QStringLiteral(" に");
}

} // namespace

ClassroomConsole::ClassroomConsole(const Options& options, QObject* parent)
    : QObject(parent), options_(options), archive_(options.folder), relay_(options.relay) {
    if (options_.description.isEmpty())
        options_.description = ClassName(options_.classNumber) + QStringLiteral(" クラスサーバ");
    if (options_.clientId.isEmpty())
        options_.clientId = ConsoleClientId(options_.classNumber, options_.kind);
    clock_.start();
    // A persistent session: what pupils hand in while the console is away waits at the broker.
    session_.setIdentity(options_.clientId, false);
    session_.setServer(options_.host, options_.port);
    session_.setCredentials(options_.user, options_.password);
    // Should the console vanish without a word, the broker tells the class for it.
    session_.setWill(Topic(options_.classNumber, Channel::Server), EncodeServerStatus(ServerEnded),
                     true);
    session_.setSubscriptions(
        {PupilTopic(options_.classNumber, Channel::Inbox, QStringLiteral("+")),
         PupilTopic(options_.classNumber, Channel::Pupils, QStringLiteral("+"))});
    // A server that does not answer is said within a few seconds, not after the system's
    // long connection timeout.
    session_.setConnectTimeout(4000);
    connect(&session_, &MqttSession::retryScheduled, this, [this] {
        if (!toldUnreachable_ && !ended_) {
            toldUnreachable_ = true;
            say(serverName() + Particle(options_.port) +
                QStringLiteral("接続できません（再試行中）"));
        }
    });

    // The server's announcement is the roll call: every pupil present answers it live.
    rollCall_.setSingleShot(true);
    connect(&rollCall_, &QTimer::timeout, this, &ClassroomConsole::endRollCall);
    connect(&session_, &MqttSession::connected, this, [this] {
        toldUnreachable_ = false;
        say(serverName() + Particle(options_.port) + QStringLiteral("接続しました。"));
        announceServer();
        announceNetwork();
        rollCall_.start(options_.rollCallMs);
    });
    connect(&session_, &MqttSession::disconnected, this, [this] {
        if (!ended_)
            say(QStringLiteral("サーバとの接続が切れました。接続し直しています…"));
    });
    connect(&session_, &MqttSession::refused, this, [this](int code) {
        if (code == 4 || code == 5) {
            say(QStringLiteral(
                "サーバがログインを拒否しました（ユーザ名かパスワードが違います）。"));
            emit loginRefused();
        } else {
            say(QStringLiteral("サーバが接続を拒否しました（コード %1）。").arg(code));
        }
    });
    connect(&session_, &MqttSession::messageArrived, this,
            [this](const QString& topic, const QByteArray& payload, bool retained) {
                if (topic.startsWith(Topic(options_.classNumber, Channel::Pupils)))
                    presenceMessage(topic, payload, retained);
                else
                    inboxMessage(topic, payload, retained);
            });
}

QString ClassroomConsole::ClassName(int classNumber) {
    if (classNumber <= 0)
        return QStringLiteral("クラスなし");
    QString digits = QString::number(classNumber);
    for (QChar& c : digits)
        c = QChar(c.unicode() - u'0' + u'０');
    return digits + QStringLiteral("組");
}

QString ClassroomConsole::HelpText() {
    return QStringLiteral(
        "命令:\n"
        "  help                     この一覧を表示する\n"
        "  announce 説明            サーバの説明を変えて生徒に知らせる (220)\n"
        "  open                     ネットワークを使用可能にする (620)\n"
        "  close                    ネットワークを使用不可にする (621)\n"
        "  relay on | relay off     受信したプログラムを他の生徒に中継する／しない\n"
        "  send ファイル [コメント]  プログラムファイルをクラスに送る\n"
        "                           （空白を含むファイル名は \"…\" で囲む）\n"
        "  status                   接続と設定の状態を表示する\n"
        "  quit                     サーバの終了を知らせて (999) 終わる");
}

// Port 0 is the class server's own socket for the teacher, on this computer.
QString ClassroomConsole::serverName() const {
    return options_.port == 0
               ? QStringLiteral("このパソコンのクラスサーバ")
               : QStringLiteral("サーバ %1:%2").arg(options_.host).arg(options_.port);
}

// Names, ids and error texts come from outside: a line never carries a control character
// to the terminal or a line end into the log.
void ClassroomConsole::say(const QString& line) {
    emit output(QTime::currentTime().toString(QStringLiteral("[HH:mm:ss] ")) + Printable(line));
}

void ClassroomConsole::start() {
    session_.start();
}

// Retained, so that a pupil who connects later learns the state at once; sent again on
// every connection because the broker keeps nothing across its own restart.
void ClassroomConsole::announceServer() {
    if (session_.isConnected())
        session_.publish(Topic(options_.classNumber, Channel::Server),
                         EncodeServerStatus(ServerRunning, options_.description,
                                            {options_.programsPerMinute, options_.limitMs}),
                         true);
}

void ClassroomConsole::announceNetwork() {
    if (session_.isConnected())
        session_.publish(Topic(options_.classNumber, Channel::Network),
                         EncodeNetworkStatus(networkOpen_), true);
}

bool ClassroomConsole::execute(const QString& typed) {
    if (ended_)
        return false;
    const QString line = typed.trimmed();
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString command = (space < 0 ? line : line.left(space)).toLower();
    const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();

    if (command.isEmpty()) {
    } else if (command == u"help" || command == u"?") {
        emit output(HelpText());
    } else if (command == u"announce") {
        if (rest.isEmpty())
            say(QStringLiteral("説明を書いてください: announce 説明"));
        else
            announce(rest);
    } else if (command == u"open" || command == u"close") {
        setNetworkOpen(command == u"open");
    } else if (command == u"relay") {
        if (rest == u"on" || rest == u"off") {
            setRelay(rest == u"on");
        } else {
            say(QStringLiteral("relay on か relay off と書いてください。"));
        }
    } else if (command == u"send") {
        sendFile(rest);
    } else if (command == u"status") {
        say(QStringLiteral("%1 %2、%3、ネットワーク %4、中継 %5、保存 %6 件（%7）、中継 %8 件")
                .arg(serverName())
                .arg(session_.isConnected() ? QStringLiteral("接続中") : QStringLiteral("未接続"))
                .arg(ClassName(options_.classNumber),
                     networkOpen_ ? QStringLiteral("使用可") : QStringLiteral("使用不可"),
                     relay_ ? QStringLiteral("オン") : QStringLiteral("オフ"))
                .arg(saved_)
                .arg(archive_.folder())
                .arg(relayed_));
    } else if (command == u"quit" || command == u"exit") {
        finish();
        emit quitRequested();
        return false;
    } else {
        say(QStringLiteral("知らない命令です: %1（help で一覧）").arg(command));
    }
    return true;
}

void ClassroomConsole::announce(const QString& description) {
    options_.description = description.left(MaxTextLength);
    announceServer();
    say(QStringLiteral("説明を「%1」にしました。").arg(options_.description));
}

void ClassroomConsole::setNetworkOpen(bool open) {
    networkOpen_ = open;
    announceNetwork();
    say(networkOpen_ ? QStringLiteral("ネットワークを使用可能にしました。")
                     : QStringLiteral("ネットワークを使用不可にしました。"));
    emit networkOpenChanged(open);
}

void ClassroomConsole::setRelay(bool on) {
    relay_ = on;
    say(relay_ ? QStringLiteral("中継: オン") : QStringLiteral("中継: オフ"));
}

bool ClassroomConsole::sendProgram(const QStringList& lines, const QString& comment,
                                   const QString& label) {
    return publishProgram(Topic(options_.classNumber, Channel::Programs), lines, comment, label,
                          QStringLiteral("クラス"));
}

QString ClassroomConsole::shownName(const QString& clientId, const QString& sent) const {
    if (options_.roster)
        if (const RosterPupil* pupil = options_.roster->byLogin(clientId))
            return pupil->name;
    return PupilShownName(sent, clientId, options_.senderName);
}

QString ClassroomConsole::keyOf(const QString& clientId) const {
    const auto pupil = pupils_.constFind(clientId);
    if (pupil == pupils_.constEnd())
        return {};
    const bool vouched = options_.roster && options_.roster->byLogin(clientId);
    return ProgramArchive::PupilKey(vouched ? clientId : QString(), pupil->name);
}

QHash<QString, QString> ClassroomConsole::presentByKey() const {
    QHash<QString, QString> present;
    for (auto it = pupils_.cbegin(); it != pupils_.cend(); ++it)
        present.insert(keyOf(it.key()), it->name);
    return present;
}

// The pupil, not a connection: whichever connection stands for that pupil now gets it, also
// one that came after the pupil's program or this console started again.
bool ClassroomConsole::sendProgramTo(const QString& key, const QStringList& lines,
                                     const QString& comment, const QString& label) {
    QStringList connections;
    for (auto it = pupils_.cbegin(); it != pupils_.cend(); ++it)
        if (keyOf(it.key()) == key)
            connections.append(it.key());
    const RosterPupil* onRoster = options_.roster ? options_.roster->byLogin(key) : nullptr;
    const QString name = onRoster ? onRoster->name : key;
    if (connections.isEmpty()) {
        say(QStringLiteral("%1 さんはいまつながっていないので送れません。").arg(name));
        return false;
    }
    if (connections.size() > 1) {
        say(QStringLiteral("「%1」という名前の生徒が %2 人つながっているので、どちらに送るか"
                           "決められません（名簿のないクラスでは、生徒を名前で見分けます）。")
                .arg(name)
                .arg(connections.size()));
        return false;
    }
    return publishProgram(PupilTopic(options_.classNumber, Channel::Direct, connections.front()),
                          lines, comment, label,
                          pupils_.value(connections.front()).name + QStringLiteral(" さん"));
}

bool ClassroomConsole::publishProgram(const QString& topic, const QStringList& lines,
                                      const QString& comment, const QString& label,
                                      const QString& to) {
    const QByteArray payload = EncodeProgram({options_.senderName, comment, lines, QString()});
    if (payload.isEmpty()) {
        say(QStringLiteral("%1 は送れません（%2 行・1 行 %3 文字・コメント %4 文字まで）。")
                .arg(label)
                .arg(MaxLines)
                .arg(MaxLineLength)
                .arg(MaxCommentLength));
        return false;
    }
    if (!session_.isConnected()) {
        say(QStringLiteral("サーバに接続していないので送れません。"));
        return false;
    }
    session_.publish(topic, payload, false);
    // A name in Latin letters stands apart from the particle before it.
    const QString gap =
        !to.isEmpty() && to.front().unicode() < 0x80 ? QStringLiteral(" ") : QString();
    say(QStringLiteral("%1（%2 行）を%3%4に送りました。")
            .arg(label)
            .arg(lines.size())
            .arg(gap, to));
    return true;
}

void ClassroomConsole::presenceMessage(const QString& topic, const QByteArray& payload,
                                       bool retained) {
    const QString clientId = ClientIdOf(options_.classNumber, Channel::Pupils, topic);
    if (clientId.isEmpty())
        return;
    auto presence = payload.isEmpty() ? std::nullopt : DecodePresence(payload);
    if (presence)
        presence->name = shownName(clientId, presence->name);
    if (presence && retained)
        unconfirmed_.insert(clientId);
    else
        unconfirmed_.remove(clientId);
    if (presence)
        pupils_.insert(clientId, *presence);
    else if (!pupils_.remove(clientId))
        return;
    emit pupilsChanged();
}

// A kept presence nobody answered for: the broker lost that pupil's leaving (it was down when
// the pupil went), so the list and the broker forget it now.
void ClassroomConsole::endRollCall() {
    if (unconfirmed_.isEmpty() || !session_.isConnected())
        return;
    for (const QString& clientId : std::as_const(unconfirmed_)) {
        pupils_.remove(clientId);
        session_.publish(PupilTopic(options_.classNumber, Channel::Pupils, clientId), QByteArray(),
                         true);
    }
    unconfirmed_.clear();
    emit pupilsChanged();
}

void ClassroomConsole::sendFile(const QString& arguments) {
    QString path;
    QString comment;
    if (arguments.startsWith(QLatin1Char('"'))) {
        const qsizetype close = arguments.indexOf(QLatin1Char('"'), 1);
        if (close < 0) {
            say(QStringLiteral("ファイル名の \" が閉じていません。"));
            return;
        }
        path = arguments.mid(1, close - 1);
        comment = arguments.mid(close + 1).trimmed();
    } else {
        const qsizetype space = arguments.indexOf(QLatin1Char(' '));
        path = space < 0 ? arguments : arguments.left(space);
        comment = space < 0 ? QString() : arguments.mid(space + 1).trimmed();
    }
    if (path.isEmpty()) {
        say(QStringLiteral("ファイルを指定してください: send ファイル [コメント]"));
        return;
    }
    QStringList lines;
    QString error;
    if (!ReadProgramLines(path, &lines, &error)) {
        say(QStringLiteral("%1 を読めません: %2").arg(path, error));
        return;
    }
    sendProgram(lines, comment, QFileInfo(path).fileName());
}

// A fixed window per connection: cheap, and a flood costs one counter per message, before
// anything is decoded or written.
bool ClassroomConsole::withinLimit(const QString& clientId) {
    const qint64 now = clock_.elapsed();
    if (quotas_.size() > 10000) {
        // Connections long gone do not pile up.
        for (auto it = quotas_.begin(); it != quotas_.end();)
            it = now - it->since >= options_.limitMs ? quotas_.erase(it) : std::next(it);
    }
    Quota& quota = quotas_[clientId];
    if (quota.taken == 0 || now - quota.since >= options_.limitMs)
        quota = Quota{now, 0, false, quota.name};
    if (quota.taken < options_.programsPerMinute) {
        ++quota.taken;
        return true;
    }
    if (!quota.told) {
        quota.told = true;
        say(QStringLiteral("%1（接続 %2）から 1 分間に %3 件を超えるプログラムが届いたので、"
                           "この 1 分間の残りを捨てます。")
                .arg(quota.name.isEmpty() ? QStringLiteral("生徒")
                                          : quota.name + QStringLiteral(" さん"),
                     clientId)
                .arg(options_.programsPerMinute));
    }
    return false;
}

void ClassroomConsole::inboxMessage(const QString& topic, const QByteArray& payload,
                                    bool retained) {
    const QString clientId = ClientIdOf(options_.classNumber, Channel::Inbox, topic);
    if (clientId.isEmpty())
        return;
    if (retained) {
        // A retained inbox message would come back on every reconnection: it is cleared
        // and not taken as a new program.
        if (!payload.isEmpty())
            session_.publish(topic, QByteArray(), true);
        return;
    }
    if (!withinLimit(clientId))
        return;
    auto program = DecodeProgram(payload);
    if (!program) {
        say(QStringLiteral("形の正しくないメッセージ（%1 バイト）を無視しました。")
                .arg(payload.size()));
        return;
    }
    // The receipt and the ledger are the console's and this pupil's only: the relay and the
    // file never carry the id.
    const QString handIn = std::exchange(program->handIn, QString());
    if (!handIn.isEmpty() && archive_.hasHandIn(handIn)) {
        // Sent again because the receipt went astray: answered again, kept once.
        sendReceipt(clientId, handIn);
        return;
    }
    program->from = shownName(clientId, program->from);
    // Closed is closed: nothing new is kept, relayed or confirmed, and the pupil hears why.
    if (!networkOpen_) {
        say(QStringLiteral("%1 さんのプログラムを受け取りませんでした（ネットワークが使用不可）。")
                .arg(program->from));
        if (!handIn.isEmpty())
            session_.publish(PupilTopic(options_.classNumber, Channel::Receipts, clientId),
                             EncodeRefusal(handIn), false);
        return;
    }
    quotas_[clientId].name = program->from;
    // With a roster the broker vouches for the login, which names the pupil to everyone; a
    // class login's client id would let a classmate take the connection over, so the class
    // hears only a token its sender knows as its own.
    const bool vouched = options_.roster && options_.roster->byLogin(clientId);
    program->id = vouched ? clientId : RelayId(clientId);
    const QString key = ProgramArchive::PupilKey(vouched ? clientId : QString(), program->from);
    QString error;
    const QDateTime when = QDateTime::currentDateTime();
    const QString path = archive_.save(*program, when, key, &error);
    emit programReceived(when, key, program->from, program->lines, path);
    if (path.isEmpty()) {
        say(QStringLiteral("%1 さんのプログラムを保存できません: %2").arg(program->from, error));
    } else {
        ++saved_;
        say(QStringLiteral("%1 さんからプログラム（%2 行）を受信しました: %3")
                .arg(program->from)
                .arg(program->lines.size())
                .arg(path));
        // Kept on the disk: now the pupil may be told. A ledger that cannot be written only
        // costs a second copy should the pupil send it again.
        if (!handIn.isEmpty()) {
            if (!archive_.noteHandIn(handIn))
                say(QStringLiteral("受け取りの記録を %1 に書けません。").arg(archive_.folder()));
            sendReceipt(clientId, handIn);
        }
    }
    if (relay_) {
        session_.publish(Topic(options_.classNumber, Channel::Programs), EncodeProgram(*program),
                         false);
        ++relayed_;
    }
}

void ClassroomConsole::sendReceipt(const QString& clientId, const QString& handIn) {
    session_.publish(PupilTopic(options_.classNumber, Channel::Receipts, clientId),
                     EncodeReceipt(handIn), false);
}

void ClassroomConsole::finish() {
    if (ended_)
        return;
    ended_ = true;
    if (session_.isConnected()) {
        session_.publish(Topic(options_.classNumber, Channel::Server),
                         EncodeServerStatus(ServerEnded), true);
        // A pupil who connects later starts with the network closed.
        session_.publish(Topic(options_.classNumber, Channel::Network), QByteArray(), true);
        say(QStringLiteral("サーバの終了を知らせました。"));
    }
    session_.stop(2000);
}
