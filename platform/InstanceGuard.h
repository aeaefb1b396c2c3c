#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLockFile;
class QSocketNotifier;

// Lets one copy of the program run per user. The first copy holds a lock file and listens on
// a local socket of the same name; a later copy finds the lock taken and, through the socket,
// asks the first copy to bring its window forward before it ends. Only the same user's
// processes are heard.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    // name: "Zeko_Object" for the program; tests pass a name of their own.
    explicit InstanceGuard(const QString& name = QStringLiteral("Zeko_Object"),
                           QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when this process now holds the guard (the first copy). Any failure (lock taken,
    // lock file or socket not creatable) counts as a second copy.
    bool tryAcquire();
    bool isOwner() const { return owner_; }
    // Gives the guard up; the next copy may start. Safe to call twice.
    void release();

    // Second copy: hands the search text to the first copy. Returns whether it was delivered.
    bool askFirstCopyToActivate(const QString& titleText, int timeoutMs = 1000) const;

    // The first copy runs this with the text a later copy sent.
    std::function<void(const QString&)> onActivationRequest;

    // The per-user paths of the lock file and of the local socket beside it.
    QString lockFilePath() const;
    QString socketPath() const;

private:
    bool listen();
    void acceptRequests();
    void readRequest(int connection);
    void closeConnection(int connection);

    QString name_;
    std::unique_ptr<QLockFile> lock_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> listenerNotifier_;
    // What each open connection has sent so far.
    struct Connection {
        QSocketNotifier* notifier;
        QByteArray received;
    };
    QHash<int, Connection> connections_;
    bool owner_ = false;
};

// Brings forward the first visible top-level window whose title contains text (case-sensitive):
// a minimised one is restored first. Returns the window, or nullptr when none matches.
class QWidget;
QWidget* ActivatePreviousInstance(const QString& text);
