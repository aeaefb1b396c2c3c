#include "tests/network/classroom_helper.h"

void ClassroomTest::startBroker() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    QVERIFY2(broker_.start(), qPrintable(broker_.error()));
}

Pupil ClassroomTest::pupil(int classNumber, const QString& name) {
    return StartPupil(broker_.host(), broker_.port(), classNumber, broker_.classPassword(), name);
}

std::unique_ptr<ClassroomConsole> ClassroomTest::console(int classNumber,
                                                         const QString& description,
                                                         int programsPerMinute, bool open) {
    return StartConsole(broker_, dir_.filePath(QStringLiteral("received%1").arg(classNumber)),
                        classNumber, description, programsPerMinute, 15000, open);
}

// Returns once the broker has taken the message (its acknowledgement came back), so that
// whatever the broker does with it is done before the next message of another client.
void ClassroomTest::publishAndWait(MqttSession& session, const QString& topic,
                                   const QByteArray& payload, bool retain) {
    QSignalSpy published(&session, &MqttSession::published);
    const int id = session.publish(topic, payload, retain);
    QVERIFY(id >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(published.begin(), published.end(),
                    [id](const QList<QVariant>& args) { return args.at(0).toInt() == id; }),
        5000);
}
