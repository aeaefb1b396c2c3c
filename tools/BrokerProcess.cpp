#include "tools/BrokerProcess.h"
#include "tools/BrokerSetup.h"
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <sys/types.h>

BrokerProcess::BrokerProcess(QObject* parent) : QObject(parent) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    connect(&process_, &QProcess::readyRead, this, &BrokerProcess::readOutput);
    connect(&process_, &QProcess::finished, this, &BrokerProcess::finished);
}

bool BrokerProcess::start(const QString& config, const QString& socket, const QString& address,
                          int port) {
    error_.clear();
    lastConnectionFrom_.clear();
    refusedFrom_.clear();
    // A socket left behind by a broker that was killed would stand in the new one's way.
    QFile::remove(socket);
    process_.start(BrokerSetup::BrokerProgram(), {QStringLiteral("-c"), config});
    if (!process_.waitForStarted(5000))
        return false;
    address_ = address;
    port_ = port;
    // The teacher comes in through the socket once it is there.
    auto* settle = new QTimer(this);
    settle->setInterval(50);
    connect(settle, &QTimer::timeout, this, [this, settle, socket, waited = 0]() mutable {
        waited += settle->interval();
        if (!serving() || QFile::exists(socket) || waited >= 10000) {
            settle->deleteLater();
            if (serving())
                emit ready(socket);
        }
    });
    settle->start();
    return true;
}

void BrokerProcess::reload() {
    if (process_.state() == QProcess::Running && process_.processId() > 0)
        ::kill(pid_t(process_.processId()), SIGHUP);
}

void BrokerProcess::stop() {
    // Cleared first: the end below is no surprise.
    address_.clear();
    port_ = 0;
    if (process_.state() == QProcess::NotRunning)
        return;
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec(QEventLoop::ExcludeUserInputEvents);
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

void BrokerProcess::readOutput() {
    static const QRegularExpression stamp(QStringLiteral("^([0-9]+): "));
    static const QRegularExpression from(
        QStringLiteral("^New connection from (.+):[0-9]+ on port"));
    // Whole lines only, until the broker has ended and its last words are all there is.
    while (process_.canReadLine() ||
           (process_.state() == QProcess::NotRunning && process_.bytesAvailable() > 0)) {
        QString text = QString::fromLocal8Bit(process_.readLine().trimmed());
        if (text.isEmpty())
            continue;
        // The broker stamps its lines in seconds since 1970; the teacher reads a clock time.
        if (const auto m = stamp.match(text); m.hasMatch())
            emit line(QDateTime::fromSecsSinceEpoch(m.captured(1).toLongLong())
                          .toString(QStringLiteral("HH:mm:ss")) +
                      QStringLiteral(" ") + text.mid(m.capturedLength()));
        else
            emit line(text);
        text.remove(stamp);
        if (const auto m = from.match(text); m.hasMatch()) {
            lastConnectionFrom_ = m.captured(1);
        } else if (text.contains(QStringLiteral("not authorised"))) {
            // A pupil's computer retries every few seconds: it is said once per computer. The
            // teacher's own refusals come through the socket and are said by the console.
            const QString who = lastConnectionFrom_;
            if (who.startsWith(QLatin1Char('/')) || refusedFrom_.contains(who))
                continue;
            refusedFrom_.insert(who);
            emit notice(
                QStringLiteral("%1 のパソコンがログインできません。そのパソコンのゼコ君で選んだ"
                               "クラスが、このクラスサーバのクラスと違うか（ゼコ君を起動し直して"
                               "クラスを選び直してもらってください）、クラスのパスワードが合って"
                               "いません（生徒用の設定ファイルを確かめてください）。")
                    .arg(who.isEmpty() ? QStringLiteral("ある") : who));
        } else if (text.contains(QStringLiteral("Address already in use"))) {
            error_ = QStringLiteral("ポート %1 はほかのプログラムが使っています。"
                                    "クラスサーバを始められませんでした。")
                         .arg(port_);
        } else if (text.contains(QStringLiteral("Cannot assign requested address"))) {
            error_ = QStringLiteral("このパソコンにはアドレス %1 がありません。").arg(address_);
        } else if (text.startsWith(QStringLiteral("Error"))) {
            error_ = QStringLiteral("クラスサーバが止まりました（「詳しく」にサーバの記録が"
                                    "あります）。");
        }
    }
}

// A broker that ends by itself takes the class server with it.
void BrokerProcess::finished() {
    readOutput();
    if (!serving())
        return;
    address_.clear();
    port_ = 0;
    emit ended(error_.isEmpty() ? QStringLiteral("このパソコンのクラスサーバが終了しました。")
                                : error_);
}
