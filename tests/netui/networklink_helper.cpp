/*
 * Builds the network pieces that the tests share. startBroker points both settings formats at the
 * temporary folder and starts the broker, and console starts a classroom console with a folder of
 * its own. room builds a console, opened on request, and a main window with its own data folder
 * and MQTT client. It adds a second client, たろう, whose arrivals are spied, then waits until the
 * window shows the server's state. startBroker must come first, because console and room use
 * broker_'s host, port and class password.
 */
#include "tests/netui/networklink_helper.h"

void NetworkLinkTest::startBroker() {
    // With both formats read from the temporary folder, the window's client finds no server unless
    // a test writes one there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
}

std::unique_ptr<ClassroomConsole> NetworkLinkTest::console(int classNumber,
                                                           const QString& description) {
    // Each class number gets its own console folder, such as console5 for class 5.
    return StartConsole(broker_, dir_.filePath(QStringLiteral("console%1").arg(classNumber)),
                        classNumber, description);
}

std::unique_ptr<Room> NetworkLinkTest::room(int classNumber, bool open, const QString& description,
                                            bool realBoxes) {
    auto r = std::make_unique<Room>();
    r->console = console(classNumber, description);
    if (open)
        r->console->execute(QStringLiteral("open"));

    // With realBoxes false, the window's boxes are recorded into r->messages; nullptr leaves it to
    // show its own.
    r->main = std::make_unique<frmMain>(realBoxes ? nullptr : &r->messages, &r->board);
    const QString data =
        dir_.filePath(QStringLiteral("data%1").arg(classNumber, 2, 10, QChar('0')));
    QDir().mkpath(data);
    r->main->workbench().session().DataFolder = data;
    auto client = std::make_unique<MqttNetworkClient>();
    client->setClassNumber(classNumber);
    client->setServer(broker_.host(), broker_.port());
    client->setUserName(QStringLiteral("はなこ"));
    client->setClassPassword(broker_.classPassword());
    client->session().setRetryDelays(100, 1000);
    // The raw pointer is taken before ownership moves to the workbench, and it stays usable only
    // while r->main lives.
    r->client = client.get();
    r->main->workbench().setNetworkClient(std::move(client));
    r->main->show();
    QSignalSpy connected(&r->client->session(), &MqttSession::connected);
    r->client->Connect();
    // A client that fails to connect only warns here; the calling test fails later on what it
    // checks.
    if (!connected.wait(5000))
        qWarning("window's client did not connect");

    r->taro = std::make_unique<MqttNetworkClient>();
    r->taro->setClassNumber(classNumber);
    r->taro->setServer(broker_.host(), broker_.port());
    r->taro->setUserName(QStringLiteral("たろう"));
    r->taro->setClassPassword(broker_.classPassword());
    r->taro->setSendInterval(0);
    r->taro->session().setRetryDelays(100, 1000);
    // The spy is made before Connect, so no program that arrives for たろう is missed.
    r->taroPrograms = std::make_unique<QSignalSpy>(r->taro.get(), &NetworkClient::DataArrival);
    QSignalSpy taroConnected(&r->taro->session(), &MqttSession::connected);
    r->taro->Connect();
    if (!taroConnected.wait(5000))
        qWarning("second pupil did not connect");
    // The server's state has reached the window once the retained messages are in.
    if (!QTest::qWaitFor(
            [&] {
                // The wait ends once NetworkAvailable matches the open argument and the title
                // starts with BaseCaption.
                return r->main->workbench().session().NetworkAvailable == open &&
                       r->main->windowTitle().startsWith(BaseCaption);
            },
            5000))
        qWarning("the server's state did not reach the window");
    return r;
}
