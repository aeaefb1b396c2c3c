#include "platform/InstanceGuard.h"
#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>
#include <unistd.h>

InstanceGuard::InstanceGuard(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

InstanceGuard::~InstanceGuard() {
    release();
}

QString InstanceGuard::lockFilePath() const {
    // The runtime folder is per user already; the temporary folder is shared, so the user id
    // goes into the name there.
    QString dir;
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(serverName() + QStringLiteral(".lock"));
}

QString InstanceGuard::serverName() const {
    return name_ + QLatin1Char('-') + QString::number(::getuid());
}

bool InstanceGuard::tryAcquire() {
    if (owner_)
        return true;
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // A lock left by a copy that crashed is taken over at once.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    // The lock is ours, so a socket file of that name can only be a dead copy's leftover.
    QLocalServer::removeServer(serverName());
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName())) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &InstanceGuard::readRequest);
    lock_ = std::move(lock);
    server_ = server;
    owner_ = true;
    return true;
}

void InstanceGuard::readRequest() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One request is one line of UTF-8; anything longer is not ours.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 4096)
                    socket->abort();
                return;
            }
            const QString text = QString::fromUtf8(socket->readLine()).chopped(1);
            socket->disconnectFromServer();
            if (onActivationRequest)
                onActivationRequest(text);
        });
        if (socket->bytesAvailable() > 0)
            emit socket->readyRead();
    }
}

void InstanceGuard::release() {
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
    owner_ = false;
}

bool InstanceGuard::askFirstCopyToActivate(const QString& titleText, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(titleText.toUtf8() + '\n');
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

QWidget* ActivatePreviousInstance(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->windowTitle().contains(text, Qt::CaseSensitive))
            continue;
        if (w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        // A dialog the window has open comes forward in its place.
        QWidget* front = QApplication::activeModalWidget();
        if (!front || front->window() == w || !w->isAncestorOf(front))
            front = w;
        front->show();
        front->raise();
        front->activateWindow();
        return w;
    }
    return nullptr;
}
