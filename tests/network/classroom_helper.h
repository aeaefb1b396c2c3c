#pragma once
// The classroom network's tests against a real broker: the broker, the folder, and the pupils,
// consoles and raw sessions each test starts in a class of its own.
#include "network/net/ClassProtocol.h"
#include "network/net/ClassroomConsole.h"
#include "network/net/MqttNetworkClient.h"
#include "network/net/ProgramArchive.h"
#include "tests/TestPupil.h"
#include "tests/network/broker_helper.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using Pupil = TestPupil;

// A test class takes it as its base and starts it from its initTestCase.
class ClassroomTest : public QObject {
protected:
    // The pupils' settings live in the test's own folder, not in the user's.
    void startBroker();
    Pupil pupil(int classNumber, const QString& name = QStringLiteral("pupil"));
    std::unique_ptr<ClassroomConsole> console(int classNumber, const QString& description = {},
                                              int programsPerMinute = 6, bool open = false);
    void publishAndWait(MqttSession& session, const QString& topic, const QByteArray& payload,
                        bool retain = false);

    TestBroker broker_;
    QTemporaryDir dir_;
};
