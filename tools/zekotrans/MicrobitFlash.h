#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// Puts the firmware on a micro:bit its own way: the universal hex is copied onto the drive the
// interface chip shows, which flashes it; the drive then goes away and comes back, with
// FAIL.TXT at its root when the flashing failed. Runs on the event loop.
class MicrobitFlash : public QObject {
    Q_OBJECT
public:
    MicrobitFlash(const QString& hex, const QString& drive, QObject* parent = nullptr);
    void start();

    int pollMs = 200;
    // How long the drive has to go away after the copy, and then to come back.
    int goneWaitMs = 30000;
    int backWaitMs = 30000;

signals:
    void finished(bool ok, const QString& message);

private:
    void poll();
    void finish(bool ok, const QString& message);

    QString hex_, drive_;
    bool gone_ = false;
    qint64 waitedMs_ = 0;
    QTimer timer_;
};
