#pragma once
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>

// The class server this window runs: mosquitto as a child process, from its start to the
// moment its teacher's socket is there, and on to its end. Its own lines are passed on as they
// come; what the teacher must act on is said in Japanese.
class BrokerProcess : public QObject {
    Q_OBJECT
public:
    explicit BrokerProcess(QObject* parent = nullptr);

    // Starts mosquitto on the configuration, listening at address:port; false when it cannot
    // be started. ready() follows once the teacher's socket is there (or after ten seconds).
    bool start(const QString& config, const QString& socket, const QString& address, int port);
    // Ends it without a word: a moment lets its last messages (the server's end, 999) reach
    // the pupils, then a polite end lets it write its state for the next lesson.
    void stop();

    // Has the broker read its password file and access list again (a changed roster); the
    // connections stay.
    void reload();

    bool serving() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    int port() const { return port_; }
    const QProcess& process() const { return process_; }

signals:
    void ready(const QString& socket);
    // One of the broker's own lines.
    void line(const QString& text);
    // Something the teacher should know, in words.
    void notice(const QString& text);
    // The broker ended by itself while serving; the reason in words.
    void ended(const QString& reason);

private:
    void readOutput();
    void finished();

    QProcess process_;
    QString address_; // where it listens; empty once it has been stopped
    int port_ = 0;
    QString error_;              // what its last lines said went wrong
    QString lastConnectionFrom_; // the address of its latest new connection
    QSet<QString> refusedFrom_;  // addresses whose refused login has been told
};
