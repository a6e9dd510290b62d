// Reading files, and the one way a file is replaced: an unnamed temporary file beside the
// target, named and renamed over it only when complete (a new file gets the target's name at once).
#include "platform/hostfs.h"

#include "platform/hostfs_internal.h"
#include "platform/syscalls_internal.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::hostfs {

namespace {

constexpr qint64 kCopyChunk = 1 << 30; // per copy_file_range call
constexpr qint64 kBufferLimit = 1 << 20;

QString folderOf(const QString &hostPath)
{
    const qsizetype slash = hostPath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : hostPath.left(slash);
}

QByteArray temporaryName(const QByteArray &name)
{
    return '.' + name + '.' +
           QByteArray::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
}

// Only a file or a symbolic link gives way to another file: a FIFO, a socket or a device node at
// a name that a request gives (/dev/null) stays what it is.
bool replaceable(const struct stat &st)
{
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

} // namespace

// ---- InputFile -------------------------------------------------------------------------------

InputFile::InputFile(const QString &path)
{
    const QString host = toHostPath(path, &error_);
    if (!host.isEmpty())
        open(host);
}

InputFile::InputFile(const HostPath &host)
{
    if (host.path.isEmpty())
        error_ = ENOENT;
    else
        open(host.path);
}

void InputFile::open(const QString &host)
{
    // Without blocking: a FIFO opens at once instead of waiting for a writer, a device is not
    // read at all. Only a regular file is kept.
    fd_ = sys::open(encodeName(host).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!fd_) {
        // A socket, or a device node without its device, cannot be opened at all.
        error_ = errno == ENXIO ? kNotRegularFile : errno;
        return;
    }
    // The mode is looked at only when fstat filled it in.
    struct stat st = {};
    if (::fstat(fd_.get(), &st) != 0)
        error_ = errno;
    else if (S_ISDIR(st.st_mode))
        error_ = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error_ = kNotRegularFile;
    else
        return;
    fd_.reset();
}

QString InputFile::describeError(int error)
{
    if (error == kNotRegularFile)
        return QStringLiteral("Není to obyčejný soubor (roura, zařízení nebo soket).");
    return QString::fromLocal8Bit(std::strerror(error));
}

qint64 InputFile::size() const
{
    struct stat st;
    return fd_ && ::fstat(fd_.get(), &st) == 0 ? qint64(st.st_size) : -1;
}

qint64 InputFile::read(char *data, qint64 size)
{
    qint64 filled = 0;
    while (filled < size) {
        const ssize_t n = sys::read(fd_.get(), data + filled, static_cast<std::size_t>(size - filled));
        if (n < 0) {
            error_ = errno;
            return -1;
        }
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}

bool InputFile::rewind()
{
    if (::lseek(fd_.get(), 0, SEEK_SET) == 0)
        return true;
    error_ = errno;
    return false;
}

bool InputFile::regularFile(unsigned *mode, struct timespec *lastWrite) const
{
    struct stat st;
    if (!fd_ || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *mode = st.st_mode & 07777;
    *lastWrite = st.st_mtim;
    return true;
}

// ---- OutputFile ------------------------------------------------------------------------------

bool OutputFile::write(const char *data, qint64 size)
{
    if (!sys::writeAll(fd_, data, size)) {
        error_ = errno;
        return false;
    }
    return true;
}

bool OutputFile::copyFrom(InputFile &input)
{
    bool copied = false;
    for (;;) {
        const ssize_t n = sys::retrying(
            [&] { return ::copy_file_range(input.fd_.get(), nullptr, fd_, nullptr, kCopyChunk, 0); });
        if (n > 0) {
            copied = true;
        } else if (n == 0) {
            return true;
        } else {
            if (copied || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
                error_ = errno;
                return false;
            }
            break; // no copy in the kernel between these two files: through a buffer
        }
    }
    const qint64 size = std::clamp<qint64>(input.size(), 1, kBufferLimit);
    QByteArray buffer(size, Qt::Uninitialized);
    for (;;) {
        const qint64 n = input.read(buffer.data(), size);
        if (n < 0) {
            error_ = input.error();
            return false;
        }
        if (n == 0 || !write(buffer.constData(), n))
            return n == 0;
    }
}

// ---- replaceFile -----------------------------------------------------------------------------

// One replacement from start to end.
struct ReplaceJob
{
    explicit ReplaceJob(const ReplaceOptions &o) : options(o) {}
    const ReplaceOptions &options;
    QString hostFolder;
    QByteArray name; // the target's name in its folder
    UniqueFd folder;
    UniqueFd file;
    QByteArray tempName; // the file's name while it has one that is not the target's
    bool existed = false;
    struct stat old = {};

    Replaced fail(ReplaceStep step, int error)
    {
        if (!tempName.isEmpty())
            ::unlinkat(folder.get(), tempName.constData(), 0);
        return {step, error};
    }

    // What is at the target's name now, and whether it may be replaced.
    int inspect(const QString &target)
    {
        int error = 0;
        const QString host = toHostPath(target, &error);
        if (host.isEmpty())
            return error;
        if (host.endsWith(QLatin1Char('/')))
            return EISDIR;
        hostFolder = folderOf(host);
        name = encodeName(host.mid(host.lastIndexOf(QLatin1Char('/')) + 1));
        folder = sys::open(encodeName(hostFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (!folder)
            return errno;
        existed = ::fstatat(folder.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (!existed)
            return errno == ENOENT ? 0 : errno;
        if (S_ISDIR(old.st_mode))
            return EISDIR;
        if (!replaceable(old))
            return InputFile::kNotRegularFile;
        if (options.failIfExists)
            return EEXIST;
        const bool readOnly = S_ISREG(old.st_mode) && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        return readOnly && !options.replaceReadOnly ? EACCES : 0;
    }

    // The permissions the new file gets; none for the default of a new file.
    std::optional<mode_t> finalMode() const
    {
        if (options.mode)
            return mode_t(*options.mode & 07777);
        if (!existed || !S_ISREG(old.st_mode))
            return std::nullopt;
        const mode_t mode = old.st_mode & 07777;
        // A read-only file that may be replaced gives way to a writable one, as on Windows the
        // new file of a command that deleted the old one first.
        return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? mode_t(mode | S_IWUSR) : mode;
    }

    // An unnamed file in the folder, else one under a hidden name; both with the final
    // permissions (less the umask) from the start.
    int create()
    {
        const mode_t mode = finalMode().value_or(0666) & 0777;
        file = sys::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (file)
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = temporaryName(name);
            file = sys::openat(folder.get(), candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                               mode);
            if (file) {
                tempName = candidate;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int finish()
    {
        if (const std::optional<mode_t> mode = finalMode()) {
            if (existed && S_ISREG(old.st_mode))
                (void)!::fchown(file.get(), old.st_uid, old.st_gid); // kept where the rights allow
            if (::fchmod(file.get(), *mode) != 0)
                return errno;
        }
        if (options.lastWrite) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, *options.lastWrite};
            if (::futimens(file.get(), times) != 0)
                return errno;
        }
        // The old file is kept until the new one's data are on the disk; a new file needs no sync.
        return existed && ::fdatasync(file.get()) != 0 ? errno : 0;
    }

    // Gives the unnamed file a name: the target's itself when nothing may be replaced.
    int link(const QByteArray &as)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.get());
        if (::linkat(AT_FDCWD, self.constData(), folder.get(), as.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno == ENOENT && ::linkat(file.get(), "", folder.get(), as.constData(), AT_EMPTY_PATH) == 0)
            return 0;
        return errno;
    }

    int place()
    {
        // Nothing to replace: the unnamed file is linked under the target's name itself, so no
        // other name ever appears, not even when the process is killed at any moment.
        if (tempName.isEmpty() && (options.failIfExists || !existed)) {
            const int error = link(name);
            if (error != EEXIST || options.failIfExists)
                return error;
            // A file came under that name since we looked: it is replaced like any other, after
            // our data are on the disk.
            if (::fdatasync(file.get()) != 0)
                return errno;
        }
        for (int attempt = 0; tempName.isEmpty(); ++attempt) {
            const QByteArray candidate = temporaryName(name);
            const int error = link(candidate);
            if (error == 0)
                tempName = candidate;
            else if (error != EEXIST || attempt == 100)
                return error;
        }
        if (const int error = file.close(); error != 0)
            return error;
        if (options.failIfExists) {
            if (::renameat2(folder.get(), tempName.constData(), folder.get(), name.constData(),
                            RENAME_NOREPLACE) != 0)
                return errno;
        } else if (::renameat(folder.get(), tempName.constData(), folder.get(), name.constData()) != 0) {
            return errno;
        }
        tempName.clear();
        return 0;
    }

    Replaced run(const QString &target, const std::function<bool(OutputFile &)> &fill)
    {
        if (const int error = inspect(target); error != 0)
            return {ReplaceStep::Target, error};
        if (const int error = create(); error != 0)
            return fail(ReplaceStep::Target, error);
        OutputFile out(file.get());
        bool filled = false;
        try {
            filled = fill(out);
        } catch (...) {
            fail(ReplaceStep::Write, 0);
            throw;
        }
        if (!filled)
            return fail(ReplaceStep::Write, out.error() != 0 ? out.error() : ECANCELED);
        if (const int error = finish(); error != 0)
            return fail(ReplaceStep::Write, error);
        struct stat before;
        const bool seen = ::fstat(folder.get(), &before) == 0;
        if (const int error = place(); error != 0)
            return fail(ReplaceStep::Target, error);
        struct stat after;
        if (seen && ::fstat(folder.get(), &after) == 0)
            detail::noteAdded(hostFolder, decodeName(name), before, after);
        return {};
    }
};

Replaced replaceFile(const QString &target, const std::function<bool(OutputFile &)> &fill,
                     const ReplaceOptions &options)
{
    ReplaceJob job(options);
    return job.run(target, fill);
}

Replaced copyReplacing(const QString &source, const QString &target, ReplaceOptions options)
{
    InputFile input(source);
    unsigned mode = 0;
    struct timespec lastWrite = {};
    if (!input.regularFile(&mode, &lastWrite))
        return {ReplaceStep::Source, input.isOpen() ? EINVAL : input.error()};
    options.mode = mode;
    options.lastWrite = lastWrite;
    return replaceFile(
        target, [&input](OutputFile &out) { return out.copyFrom(input); }, options);
}

Replaced moveReplacing(const QString &from, const QString &to)
{
    int error = 0;
    const QString hostFrom = toHostPath(from, &error);
    if (hostFrom.isEmpty())
        return {ReplaceStep::Source, error};
    QString hostTo = toHostPath(to, &error);
    if (hostTo.isEmpty())
        return {ReplaceStep::Target, error};
    const QByteArray fromBytes = encodeName(hostFrom);
    struct stat src, dst;
    if (::lstat(fromBytes.constData(), &src) != 0)
        return {ReplaceStep::Source, errno};
    if (!replaceable(src) && !S_ISDIR(src.st_mode))
        return {ReplaceStep::Source, InputFile::kNotRegularFile}; // its name is not ours to take away
    if (::lstat(encodeName(hostTo).constData(), &dst) == 0) {
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
            hostTo = folderOf(hostTo) + QLatin1Char('/') +
                     detail::lastComponent(to); // only the letter case changes
        else if (!replaceable(dst) && !S_ISDIR(dst.st_mode))
            return {ReplaceStep::Target, InputFile::kNotRegularFile};
    }
    if (::rename(fromBytes.constData(), encodeName(hostTo).constData()) == 0)
        return {};
    if (errno != EXDEV || !S_ISREG(src.st_mode))
        return {ReplaceStep::Target, errno};
    const Replaced copied = copyReplacing(hostFrom, hostTo, {.replaceReadOnly = true});
    if (copied.ok() && ::unlink(fromBytes.constData()) != 0)
        return {ReplaceStep::Source, errno};
    return copied;
}

} // namespace platform::hostfs
