#include "platform/exclusivefile.h"

#include "platform/hostfs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::exclusivefile {
namespace {

enum class Holder { Nobody, Other, Unknown };

// Whether another process holds the open file FD for writing, by the kernel's write lease: it is
// granted only while no other file description of the file is open for writing. The lease is
// returned at once, so no other opener is ever made to wait for us.
Holder leaseCheck(int Fd)
{
    if (::fcntl(Fd, F_SETLEASE, F_WRLCK) == 0) {
        (void)::fcntl(Fd, F_SETLEASE, F_UNLCK);
        return Holder::Nobody;
    }
    return errno == EAGAIN || errno == EBUSY ? Holder::Other : Holder::Unknown;
}

// The slow way where leases are not available (another owner, a file system without leases):
// any open file of any other process that is this file.
bool openedByOtherProcess(dev_t Dev, ino_t Ino)
{
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid == self || !pid.front().isDigit())
            continue;
        const QString fdDir = QStringLiteral("/proc/") + pid + QStringLiteral("/fd/");
        const QStringList fds = QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            struct stat st = {};
            if (::stat(QFile::encodeName(fdDir + fd).constData(), &st) == 0 && st.st_dev == Dev &&
                st.st_ino == Ino)
                return true;
        }
    }
    return false;
}

bool heldByOther(int Fd, const struct stat &St)
{
    switch (leaseCheck(Fd)) {
    case Holder::Nobody:
        return false;
    case Holder::Other:
        return true;
    case Holder::Unknown:
        break;
    }
    return openedByOtherProcess(St.st_dev, St.st_ino);
}

bool writable(const QByteArray &Path, const struct stat &St)
{
    // Read-only as Windows sees it: no write permission bit at all; for another user also the
    // permission that applies to us.
    return (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(Path.constData(), W_OK) == 0;
}

} // namespace

ExclusiveFile::~ExclusiveFile()
{
    close();
}

void ExclusiveFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

OpenStatus ExclusiveFile::open(const QString &Path)
{
    close();
    const QString host = hostfs::toHostPath(Path);
    if (host.isEmpty())
        return OpenStatus::Missing;
    const QByteArray path = QFile::encodeName(host);
    // Read access only: closing then reports no write to folder watchers.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? OpenStatus::Missing : OpenStatus::Failed;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool isDir = S_ISDIR(st.st_mode);
        ::close(fd);
        return isDir ? OpenStatus::Missing : OpenStatus::Failed;
    }
    if (heldByOther(fd, st)) {
        ::close(fd);
        return OpenStatus::InUse;
    }
    if (!writable(path, st)) {
        ::close(fd);
        return OpenStatus::ReadOnly;
    }
    fd_ = fd;
    return OpenStatus::Opened;
}

qint64 ExclusiveFile::size() const
{
    struct stat st = {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
}

bool ExclusiveFile::readAll(QByteArray *Data)
{
    Data->clear();
    if (fd_ < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data->append(buffer, n);
    }
}

bool isHeldOpen(const QString &Path)
{
    const QString host = hostfs::toHostPath(Path);
    if (host.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st = {};
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && heldByOther(fd, st);
    ::close(fd);
    return held;
}

} // namespace platform::exclusivefile
