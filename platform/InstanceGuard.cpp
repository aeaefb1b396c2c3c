/*
 * Keeps one copy of the program per user with a QLockFile and a Unix stream socket beside it.
 * tryAcquire takes the lock first and only then binds the socket, so the socket name belongs to
 * whoever holds the lock; a failed bind gives the lock back. Connections are accepted from the Qt
 * event loop, their bytes gathered per connection in connections_ until a newline, and the line
 * goes to onActivationRequest. A later copy needs no lock: askFirstCopyToActivate just writes that
 * line.
 */
#include "platform/InstanceGuard.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A request is one line of UTF-8; anything longer is not ours.
constexpr qsizetype LongestRequest = 4096;

// False when the encoded path does not fit with room for the terminating zero left by zeroing the
// struct: a path of exactly sizeof(sun_path) bytes is refused.
bool Address(const QString& path, sockaddr_un* address) {
    const QByteArray bytes = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (bytes.size() >= qsizetype(sizeof(address->sun_path)))
        return false;
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace

InstanceGuard::InstanceGuard(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

InstanceGuard::~InstanceGuard() {
    release();
}

QString InstanceGuard::lockFilePath() const {
    return socketPath() + QStringLiteral(".lock");
}

QString InstanceGuard::socketPath() const {
    // The runtime folder is per user already; the temporary folder is shared, so the user id
    // goes into the name there too.
    QString dir;
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // With name "Zeko_Object" and user id 1000 this gives "Zeko_Object-1000" in the chosen folder;
    // lockFilePath adds ".lock".
    return QDir(dir).filePath(name_ + QLatin1Char('-') + QString::number(::getuid()));
}

bool InstanceGuard::tryAcquire() {
    if (owner_)
        return true;
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // A lock left by a copy that crashed is taken over at once.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    lock_ = std::move(lock);
    // A lock held without a socket would turn later copies away with no one to hear them, so a
    // failed listen gives the lock up.
    if (!listen()) {
        release();
        return false;
    }
    owner_ = true;
    return true;
}

bool InstanceGuard::listen() {
    sockaddr_un address;
    if (!Address(socketPath(), &address))
        return false;
    // The lock is ours, so a socket of that name can only be a dead copy's leftover.
    ::unlink(address.sun_path);
    // Non-blocking, so the accept loop ends when the queue is empty instead of stalling the event
    // loop; the chmod leaves the socket to its owner only.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(listener_, 8) != 0)
        return false;
    listenerNotifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(listenerNotifier_.get(), &QSocketNotifier::activated, this,
            &InstanceGuard::acceptRequests);
    return true;
}

// accept4 fails once no connection is pending, which ends the loop; each accepted connection gets
// its own notifier and an empty buffer.
void InstanceGuard::acceptRequests() {
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            return;
        // The folder may be shared: a request from another user is not heard.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            ::close(connection);
            continue;
        }
        auto* notifier = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connections_.insert(connection, {notifier, {}});
        connect(notifier, &QSocketNotifier::activated, this,
                [this, connection] { readRequest(connection); });
    }
}

// Keeps waiting only while no newline has come, this read brought bytes and the total is at most
// LongestRequest. End of stream, a read error or an overlong request closes without a callback.
// "Title\n" arriving as "Ti" then "tle\n" waits once, then passes "Title".
void InstanceGuard::readRequest(int connection) {
    auto it = connections_.find(connection);
    if (it == connections_.end())
        return;
    char buffer[512];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got > 0)
        it->received.append(buffer, got);
    const qsizetype end = it->received.indexOf('\n');
    if (end < 0 && got > 0 && it->received.size() <= LongestRequest)
        return;
    // Copied out before closeConnection erases the buffer it lives in.
    const QByteArray line = it->received.left(end);
    closeConnection(connection);
    if (end >= 0 && onActivationRequest)
        onActivationRequest(QString::fromUtf8(line));
}

void InstanceGuard::closeConnection(int connection) {
    const auto it = connections_.find(connection);
    if (it == connections_.end())
        return;
    // The notifier may be the sender of the running slot: it goes once the slot is over.
    it->notifier->setEnabled(false);
    it->notifier->deleteLater();
    connections_.erase(it);
    ::close(connection);
}

void InstanceGuard::release() {
    // keys() is a copy, so closeConnection may erase entries while this loop runs.
    for (const int connection : connections_.keys())
        closeConnection(connection);
    listenerNotifier_.reset();
    // Only the copy that bound the socket unlinks it; a second copy, whose listener_ stays -1,
    // leaves the first copy's socket alone.
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
    owner_ = false;
}

bool InstanceGuard::askFirstCopyToActivate(const QString& titleText, int timeoutMs) const {
    sockaddr_un address;
    if (!Address(socketPath(), &address))
        return false;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    // The timeout is split into seconds and microseconds: 1500 ms gives 1 s and 500000 µs.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const QByteArray request = titleText.toUtf8() + '\n';
    bool sent = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // A partial send advances done and EINTR retries; any other failure or a zero-byte send stops
    // with sent false. MSG_NOSIGNAL makes a closed peer an error return, not SIGPIPE.
    for (qsizetype done = 0; sent && done < request.size();) {
        const ssize_t n =
            ::send(s, request.constData() + done, size_t(request.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        sent = n > 0;
        done += std::max<ssize_t>(n, 0);
    }
    ::close(s);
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
        // The modal dialog replaces w only when it is a descendant of w in a window of its own.
        if (!front || front->window() == w || !w->isAncestorOf(front))
            front = w;
        front->show();
        front->raise();
        front->activateWindow();
        return w;
    }
    return nullptr;
}
