// Files and folders behind request paths: existence, copy, rename, delete, attributes, folder
// listings and the "is some other process holding it open" test.
#include "platform/hostfs.h"

#include "platform/hostfs_internal.h"
#include "platform/syscalls_internal.h"

#include <QDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::hostfs {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

QByteArray encoded(const QString &hostPath)
{
    return encodeName(hostPath);
}

// stat() of the host path behind a request path; false when the path maps nowhere or is missing.
bool statOf(const QString &path, struct stat &st, QString *host = nullptr)
{
    const QString h = toHostPath(path);
    if (host)
        *host = h;
    return !h.isEmpty() && ::stat(encoded(h).constData(), &st) == 0;
}

bool isReadOnly(const struct stat &st)
{
    return (st.st_mode & kWriteBits) == 0;
}

std::uint32_t attributesOf(const QString &name, const struct stat &st)
{
    std::uint32_t a = S_ISDIR(st.st_mode) ? faDirectory : S_ISREG(st.st_mode) ? faArchive : faDevice;
    if (isReadOnly(st))
        a |= faReadOnly;
    if (name.startsWith(QLatin1Char('.')))
        a |= faHidden;
    return a;
}

} // namespace

bool fileExists(const QString &path)
{
    struct stat st;
    return statOf(path, st) && !S_ISDIR(st.st_mode);
}

bool directoryExists(const QString &path)
{
    struct stat st;
    return statOf(path, st) && S_ISDIR(st.st_mode);
}

bool createDirectories(const QString &path)
{
    const QString host = toHostPath(path);
    return !host.isEmpty() && QDir().mkpath(host) && directoryExists(host);
}

bool removeFile(const QString &path, bool readOnlyToo)
{
    const QString host = toHostPath(path);
    struct stat st;
    // Only a file or a link goes: a FIFO, a socket or a device node that a request names
    // (/dev/zero) is not its to delete.
    if (host.isEmpty() || ::lstat(encoded(host).constData(), &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return false;
    if (S_ISREG(st.st_mode) && isReadOnly(st) && !readOnlyToo)
        return false; // as on Windows, a read-only file must first be made writable
    return ::unlink(encoded(host).constData()) == 0;
}

bool copyFile(const QString &source, const QString &target, bool failIfExists)
{
    struct stat src, dst;
    QString dstHost;
    if (!statOf(source, src) || !S_ISREG(src.st_mode))
        return false;
    const bool targetExists = statOf(target, dst, &dstHost);
    if (dstHost.isEmpty() || (targetExists && (failIfExists || S_ISDIR(dst.st_mode) || isReadOnly(dst))))
        return false;
    return copyReplacing(source, target, {.failIfExists = failIfExists}).ok();
}

bool renameFile(const QString &from, const QString &to)
{
    struct stat src, dst;
    QString dstHost;
    if (!statOf(from, src))
        return false;
    const bool targetExists = statOf(to, dst, &dstHost);
    const bool sameFile = targetExists && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino;
    if (targetExists && !sameFile && (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode) || isReadOnly(dst)))
        return false;
    return !dstHost.isEmpty() && moveReplacing(from, to).ok();
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return statOf(a, sa) && statOf(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::uint32_t fileAttributes(const QString &path)
{
    struct stat st;
    QString host;
    if (!statOf(path, st, &host))
        return INVALID_FILE_ATTRIBUTES;
    return attributesOf(detail::lastComponent(host), st);
}

bool setFileAttributes(const QString &path, std::uint32_t attributes)
{
    struct stat st;
    QString host;
    if (!statOf(path, st, &host))
        return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes & faReadOnly)
        mode &= ~kWriteBits;
    else if (isReadOnly(st))
        mode |= S_IWUSR;
    return mode == (st.st_mode & 07777) || ::chmod(encoded(host).constData(), mode) == 0;
}

bool isFileInUse(const QString &path)
{
    struct stat st;
    QString host;
    if (!statOf(path, st, &host) || S_ISDIR(st.st_mode))
        return false;
    const QByteArray h = encoded(host);
    if (isReadOnly(st) || ::access(h.constData(), R_OK | W_OK) != 0)
        return true; // cannot be opened for reading and writing
    // Opened for reading only: closing a descriptor opened for writing would count as a
    // write for folder watchers and start a new pass over the request folder.
    const UniqueFd fd = sys::open(h.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!fd)
        return true;
    const int held = detail::leaseProbe(fd.get());
    return held >= 0 ? held == 1 : detail::openedByAnyProcess(host);
}

QList<FindEntry> findFiles(const QString &pathWithMask)
{
    QString p = pathWithMask;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const bool driveOnly = slash < 0 && p.size() >= 2 && p[1] == QLatin1Char(':');
    const QString mask = driveOnly ? p.mid(2) : p.mid(slash + 1);
    const QString folder = slash >= 0 ? p.left(slash + 1) : driveOnly ? p.left(2) : QStringLiteral(".");
    const QString hostDir = toHostPath(folder);
    QList<FindEntry> out;
    if (mask.isEmpty() || hostDir.isEmpty())
        return out;
    const bool dosName =
        !mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?')) && detail::mayBeDosName(mask);
    const QStringList names = detail::listNames(hostDir);
    const QList<QByteArray> dos = dosName ? detail::dosNames(names) : QList<QByteArray>();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool match =
            detail::matchesMask(names[i], mask) || (dosName && detail::isDosName(mask, dos[i]));
        struct stat st;
        const QByteArray entry = encoded(hostDir + QLatin1Char('/') + names[i]);
        if (!match || (::stat(entry.constData(), &st) != 0 && ::lstat(entry.constData(), &st) != 0))
            continue;
        const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        out.append({names[i], attributesOf(names[i], st), S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size),
                    QDateTime::fromMSecsSinceEpoch(ms)});
    }
    return out;
}

// A lease break would be signalled with SIGIO, whose default action ends the process, so the
// break signal is set to SIGURG, which is ignored by default.
int detail::leaseProbe(int fd, bool keep)
{
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return -1;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        if (!keep)
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return 0;
    }
    return errno == EAGAIN ? 1 : -1;
}

namespace detail {

QString lastComponent(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

bool processHolds(int procFd, const char *pid, dev_t dev, ino_t ino)
{
    // Fails for a process that is gone, or another user's process.
    const sys::DirStream dir = sys::openDirStream(sys::openat(
        procFd, QByteArray(QByteArray(pid) + "/fd").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return false;
    const int fdDir = ::dirfd(dir.get());
    while (const dirent *e = ::readdir(dir.get())) {
        struct stat st;
        if (e->d_name[0] != '.' && ::fstatat(fdDir, e->d_name, &st, 0) == 0 && st.st_dev == dev &&
            st.st_ino == ino)
            return true;
    }
    return false;
}

} // namespace

bool openedByAnyProcess(const QString &hostPath)
{
    struct stat target;
    return ::stat(encoded(hostPath).constData(), &target) == 0 &&
           openedByProcesses(target.st_dev, target.st_ino, true);
}

bool openedByProcesses(dev_t dev, ino_t ino, bool includeSelf)
{
    const sys::DirStream proc = sys::openDirStream(sys::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc)
        return false;
    const int procFd = ::dirfd(proc.get());
    const QByteArray self = QByteArray::number(::getpid());
    while (const dirent *e = ::readdir(proc.get())) {
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9' && (includeSelf || self != e->d_name) &&
            processHolds(procFd, e->d_name, dev, ino))
            return true;
    }
    return false;
}

} // namespace detail

} // namespace platform::hostfs
