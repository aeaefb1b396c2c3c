#include "platform/core/ParportBoard.h"
#include <cerrno>
#include <cstring>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#if defined(Q_OS_LINUX)
namespace {
// The reason in the pupil's language where it is a usual one.
QString reason(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return QStringLiteral("装置がありません");
    case EACCES:
    case EPERM:
        return QStringLiteral("使う権限がありません");
    case ENOTTY:
    case EINVAL:
        return QStringLiteral("プリンタポートではありません");
    case EBUSY:
        return QStringLiteral("ほかのプログラムが使っています");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
} // namespace
#endif

ParportBoard::ParportBoard(const QString& device) : device_(device) {
#if defined(Q_OS_LINUX)
    // Non-blocking open: a wrong path (a pipe) must not hang the start of the program.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error_ = reason(errno);
        return;
    }
    if (::ioctl(fd, PPCLAIM) != 0) {
        error_ = reason(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
#else
    error_ = QStringLiteral("ppdev");
#endif
}

ParportBoard::~ParportBoard() {
#if defined(Q_OS_LINUX)
    if (fd_ >= 0) {
        ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
    }
#endif
}

void ParportBoard::OutputWord(quint16 port, quint16 value) {
#if defined(Q_OS_LINUX)
    if (fd_ < 0 || (port != 888 && port != 64))
        return;
    unsigned char data = static_cast<unsigned char>(value & 0xFF);
    ::ioctl(fd_, PPWDATA, &data); // the system knows no failed write; the lamps go on anyway
#else
    Q_UNUSED(port);
    Q_UNUSED(value);
#endif
}

quint16 ParportBoard::InputWord(quint16 port) {
#if defined(Q_OS_LINUX)
    if (fd_ < 0 || (port != 889 && port != 66))
        return 0;
    unsigned char status = 0;
    if (::ioctl(fd_, PPRSTATUS, &status) != 0)
        return 0;
    return status;
#else
    Q_UNUSED(port);
    return 0;
#endif
}
