#include "platform/exclusivefile.h"

#include "platform/hostfs.h"
#include "platform/hostfs_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::exclusivefile {
namespace {

// Whether another process holds the open file: the lease answers where it can, a look through
// every process's open files elsewhere.
bool heldByOther(int Fd, const struct stat &St)
{
    const int lease = hostfs::detail::leaseProbe(Fd);
    return lease >= 0 ? lease == 1 : hostfs::detail::openedByProcesses(St.st_dev, St.st_ino, false);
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
    const QByteArray path = hostfs::encodeName(host);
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
        const ssize_t n = hostfs::detail::readRetrying(fd_, buffer, sizeof buffer);
        if (n <= 0)
            return n == 0;
        Data->append(buffer, n);
    }
}

bool isHeldOpen(const QString &Path)
{
    const QString host = hostfs::toHostPath(Path);
    if (host.isEmpty())
        return false;
    const int fd = ::open(hostfs::encodeName(host).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st = {};
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && heldByOther(fd, st);
    ::close(fd);
    return held;
}

} // namespace platform::exclusivefile
