#pragma once
#include "network/net/MqttNetworkClient.h"
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

// One pupil's network client against a test broker, with what it hears recorded.
struct TestPupil {
    std::unique_ptr<MqttNetworkClient> client;
    std::unique_ptr<QSignalSpy> messages;
    std::unique_ptr<QSignalSpy> programs;

    // The messages' codes, in order.
    QList<int> numbers() const {
        QList<int> list;
        for (const QList<QVariant>& m : *messages)
            list.append(m.at(0).toInt());
        return list;
    }
    // The messages as "220 text", "620"…, in order.
    QStringList codes() const {
        QStringList list;
        for (const QList<QVariant>& m : *messages) {
            const QString text = m.at(1).toString();
            list.append(QString::number(m.at(0).toInt()) + (text.isEmpty() ? "" : " " + text));
        }
        return list;
    }
};

// A pupil of the class on host:port, named name, that logs in as login says (the class
// login's password or a pupil's own sign-in), connected and waited for until its
// subscriptions stand (connected is not yet listening: only then can a program sent to the
// class reach the pupil), at most waitMs.
inline TestPupil ConnectPupil(const QString& host, int port, int classNumber, const QString& name,
                              const std::function<void(MqttNetworkClient&)>& login, int waitMs) {
    TestPupil p;
    p.client = std::make_unique<MqttNetworkClient>();
    p.client->setClassNumber(classNumber);
    p.client->setServer(host, port);
    p.client->setUserName(name);
    login(*p.client);
    // The tests send at once: the pupil's own pause between sends is tested on its own.
    p.client->setSendInterval(0);
    p.client->session().setRetryDelays(100, 1000);
    p.messages = std::make_unique<QSignalSpy>(p.client.get(), &NetworkClient::Message);
    p.programs = std::make_unique<QSignalSpy>(p.client.get(), &NetworkClient::DataArrival);
    QSignalSpy subscribed(&p.client->session(), &MqttSession::subscribed);
    p.client->Connect();
    if (!subscribed.wait(waitMs))
        qWarning("pupil %s did not connect", qPrintable(name));
    return p;
}

// Connects a pupil of the class with the class login's password; with untilHeard, waits until
// the class server's retained state has come too.
inline TestPupil StartPupil(const QString& host, int port, int classNumber,
                            const QByteArray& classPassword, const QString& name,
                            bool untilHeard = false) {
    TestPupil p = ConnectPupil(
        host, port, classNumber, name,
        [&classPassword](MqttNetworkClient& c) { c.setClassPassword(classPassword); }, 20000);
    if (untilHeard && !QTest::qWaitFor([&p] { return !p.messages->isEmpty(); }, 20000))
        qWarning("pupil heard no server state");
    return p;
}
