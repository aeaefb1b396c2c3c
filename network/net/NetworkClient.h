#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

// The network client the main window holds for its whole life: Connect, SendProgram, and the
// two events, raised on the window's thread.
class NetworkClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkClient() override = default;
    // Connects to the server named by the settings; the outcome is reported through Message.
    virtual void Connect() = 0;
    virtual void SendProgram(const QStringList& lines) = 0;
    // The class the pupil chose (0: none, 1 to 15), told before Connect; a client that has no
    // use for it ignores it.
    virtual void setClassNumber(int) {}

signals:
    void Message(int number, const QString& description);
    void DataArrival(const QString& userName, const QString& comment, const QStringList& data);
};
