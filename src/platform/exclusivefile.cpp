#include "platform/exclusivefile.h"

#include "platform/hostfs.h"
#include "platform/hostfs_internal.h"
#include "platform/syscalls_internal.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::exclusivefile {
namespace {

bool writable(int FolderFd, const QByteArray &Name, const struct stat &St)
{
    // Read-only as Windows sees it: no write permission bit at all; for another user also the
    // permission that applies to us. The bits tell it without a call for our own files (the
    // owner's bit) and for the superuser (any bit).
    static const uid_t self = ::geteuid();
    constexpr mode_t anyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
    if (self == 0)
        return (St.st_mode & anyWrite) != 0;
    if (St.st_uid == self)
        return (St.st_mode & S_IWUSR) != 0;
    return (St.st_mode & anyWrite) != 0 && ::faccessat(FolderFd, Name.constData(), W_OK, 0) == 0;
}

qint64 nanoseconds(const timespec &Time)
{
    return qint64(Time.tv_sec) * 1000000000 + Time.tv_nsec;
}

} // namespace

ExclusiveFile::~ExclusiveFile()
{
    close();
}

void ExclusiveFile::close()
{
    fd_.reset(); // ends the lease as well
    ownFolder_.reset();
    folder_ = -1;
    leased_ = false;
    size_ = -1;
    read_ = 0;
}

OpenStatus ExclusiveFile::open(const QString &Path)
{
    close();
    const QString host = hostfs::toHostPath(Path);
    if (host.isEmpty())
        return OpenStatus::Missing;
    return openEncoded(hostfs::encodeName(host));
}

OpenStatus ExclusiveFile::openEncoded(const QByteArray &Path)
{
    // The file is opened, and later deleted, in the folder it was found in, even when that
    // folder is renamed or moved away meanwhile.
    const qsizetype slash = Path.lastIndexOf('/');
    QByteArray name = slash < 0 ? Path : Path.mid(slash + 1);
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : Path.left(slash);
    ownFolder_ = sys::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!ownFolder_)
        return errno == ENOENT || errno == ENOTDIR ? OpenStatus::Missing : OpenStatus::Failed;
    folder_ = ownFolder_.get();
    return openNamed(std::move(name));
}

OpenStatus ExclusiveFile::openIn(const UniqueFd &Folder, const QString &Name)
{
    close();
    folder_ = Folder.get();
    return openNamed(hostfs::encodeName(Name));
}

OpenStatus ExclusiveFile::openNamed(QByteArray name)
{
    // Read access only: closing then reports no write to folder watchers. The access time of a
    // file that is about to go is nobody's concern, and keeping it would write the inode; only
    // the file's owner may leave it alone.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fd_ = sys::openat(folder_, name.constData(), flags | O_NOATIME);
    if (!fd_ && errno == EPERM)
        fd_ = sys::openat(folder_, name.constData(), flags);
    if (!fd_) {
        const int error = errno;
        close();
        return error == ENOENT || error == ENOTDIR ? OpenStatus::Missing : OpenStatus::Failed;
    }
    struct stat st = {};
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool isDir = S_ISDIR(st.st_mode);
        close();
        return isDir ? OpenStatus::Missing : OpenStatus::Failed;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    if (heldByOther()) {
        close();
        return OpenStatus::InUse;
    }
    if (!writable(folder_, name, st)) {
        close();
        return OpenStatus::ReadOnly;
    }
    name_ = std::move(name);
    size_ = st.st_size;
    changedNs_ = nanoseconds(st.st_ctim);
    return OpenStatus::Opened;
}

// Whether another process holds the open file. Where the kernel grants the write lease, nobody
// else does, and we keep the lease: until share(), others who open the file wait for us. Where
// leases cannot tell (not the file's owner, a file system without leases), every process's open
// files are looked through.
bool ExclusiveFile::heldByOther()
{
    const int held = hostfs::detail::leaseProbe(fd_.get(), true);
    if (held < 0)
        return hostfs::detail::openedByProcesses(dev_, ino_, false);
    leased_ = held == 0;
    return held == 1;
}

qint64 ExclusiveFile::size() const
{
    return fd_ ? size_ : -1;
}

bool ExclusiveFile::changedWithin(int Ms) const
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - changedNs_ < qint64(Ms) * 1000000;
}

bool ExclusiveFile::readAll(QByteArray *Data)
{
    Data->clear();
    if (!fd_)
        return false;
    // While we hold the lease nobody else has the file open, so it keeps the size it had at the
    // open and that many bytes are all of it; otherwise read until the end.
    const bool sizeKnown = leased_;
    Data->resize(sizeKnown ? size_ : qMax<qint64>(size_ + 1, 4096));
    qsizetype filled = 0;
    while (!(sizeKnown && filled == Data->size())) {
        if (filled == Data->size())
            Data->resize(Data->size() * 2);
        const ssize_t n = sys::read(fd_.get(), Data->data() + filled, size_t(Data->size() - filled));
        if (n <= 0) {
            Data->truncate(filled);
            return n == 0;
        }
        filled += n;
    }
    return true;
}

qint64 ExclusiveFile::read(char *Data, qint64 Size)
{
    if (!fd_)
        return -1;
    if (leased_)
        Size = std::min(Size, size_ - read_);
    if (Size <= 0)
        return 0;
    const ssize_t n = sys::read(fd_.get(), Data, size_t(Size));
    if (n > 0)
        read_ += n;
    return n;
}

void ExclusiveFile::share()
{
    if (leased_)
        (void)::fcntl(fd_.get(), F_SETLEASE, F_UNLCK);
    leased_ = false;
}

// Nobody else holds the file, and nobody started to open it while we held it.
bool ExclusiveFile::unheldNow()
{
    if (!leased_)
        return !heldByOther();
    // An open that began while we held the lease waits for us and shows as a pending break.
    return ::fcntl(fd_.get(), F_GETLEASE) == F_WRLCK;
}

// Closes the file, then deletes its name. A file deleted while it is open outlives its name until
// its last close, and the file system keeps a record of it meanwhile (ext4's orphan list, one for
// the whole file system, written to its journal): a request deleted before it is closed costs
// twice as much and holds up others who delete files on the same file system.
RemoveStatus ExclusiveFile::unlinkClosed()
{
    fd_.reset();
    leased_ = false;
    return ::unlinkat(folder_, name_.constData(), 0) == 0 ? RemoveStatus::Removed : RemoveStatus::Failed;
}

RemoveStatus ExclusiveFile::remove()
{
    if (!fd_)
        return RemoveStatus::Failed;
    RemoveStatus status = RemoveStatus::InUse;
    if (unheldNow()) {
        struct stat st = {};
        if (::fstatat(folder_, name_.constData(), &st, 0) != 0)
            status = errno == ENOENT ? RemoveStatus::Removed : RemoveStatus::Failed;
        else if (st.st_dev != dev_ || st.st_ino != ino_)
            status = RemoveStatus::Replaced;
        else if (nanoseconds(st.st_ctim) != changedNs_ || st.st_size != size_)
            status = RemoveStatus::InUse; // written again since our open: its writer closed it anew
        else
            status = unlinkClosed();
    }
    close();
    return status;
}

UniqueFd openFolder(const QString &HostDir)
{
    return sys::open(hostfs::encodeName(HostDir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool isHeldOpen(const QString &Path)
{
    const QString host = hostfs::toHostPath(Path);
    if (host.isEmpty())
        return false;
    const UniqueFd fd =
        sys::open(hostfs::encodeName(host).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!fd)
        return errno == EWOULDBLOCK; // someone holds it with a lease: ours alone for now
    struct stat st = {};
    bool held = false;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        const int lease = hostfs::detail::leaseProbe(fd.get());
        held = lease >= 0 ? lease == 1 : hostfs::detail::openedByProcesses(st.st_dev, st.st_ino, false);
    }
    return held;
}

} // namespace platform::exclusivefile
