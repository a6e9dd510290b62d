/*
 * Lists, clears and writes folders and files on the host through descriptors held open, so each
 * step works on the folder it first reached even if paths change meanwhile. readEntries describes
 * one folder's entries, links by what they lead to, and clearOpenFolder walks down through it
 * deleting what matches a mask. FolderWriter opens or makes each folder of a relative path below
 * its root without following links. Its create() hands back a NewFile that either made its final
 * name at once or writes a temporary name beside it and renames it on commit(); an uncommitted
 * NewFile removes what it made. ScratchFolder, FileBeside and AppendingFile tie a temporary
 * folder, a file beside a target and an append-only file to an object's life.
 */
#include "platform/foldertree.h"

#include "platform/hostfs.h"
#include "platform/hostfs_internal.h"
#include "platform/syscalls_internal.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::foldertree {

namespace {

Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return Kind::File;
    if (S_ISDIR(mode))
        return Kind::Folder;
    if (S_ISLNK(mode))
        return Kind::Link;
    // Devices, pipes and sockets all come out as Other.
    return Kind::Other;
}

// A file in folder that may not be written: no write permission for anyone, or none for us (the
// superuser may write any file that has some).
bool readOnlyFile(int folder, const QByteArray &name, const struct stat &st)
{
    constexpr mode_t anyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
    // No write bit at all is read-only for every caller, the superuser included.
    if ((st.st_mode & anyWrite) == 0)
        return true;
    // AT_EACCESS checks with the effective ids, the ones the later open or rename runs with.
    return ::geteuid() != 0 && ::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0;
}

bool allowedName(const QString &name)
{
    // Refuses names that would not stay one entry of this folder: . and .. name the folder or its
    // parent, a slash splits into parts, and a NUL cuts the C string short.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The entries of the open folder fd (which the stream takes), by fstatat without following.
std::optional<QList<Entry>> readEntries(UniqueFd fd)
{
    const int folder = fd.get();
    UniqueFd keep(::dup(folder)); // fstatat needs the folder after the stream took its descriptor
    if (!keep)
        return std::nullopt;
    sys::DirStream stream = sys::openDirStream(std::move(fd));
    if (!stream)
        return std::nullopt;
    QList<Entry> entries;
    errno = 0;
    while (const dirent *d = ::readdir(stream.get())) {
        const QByteArray raw(d->d_name);
        if (raw == "." || raw == "..")
            continue;
        struct stat st
        {
        };
        if (::fstatat(keep.get(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        // Both kinds start as the entry's own; only a link gets another target below.
        Entry entry{hostfs::decodeName(raw), kindOf(st.st_mode), kindOf(st.st_mode), st.st_size,
                    st.st_mtim.tv_sec};
        if (entry.kind == Kind::Link) {
            struct stat target
            {
            };
            // Followed: a link whose target is missing or cannot be reached reads as Other, with
            // size 0 and lastWrite 0.
            entry.target =
                ::fstatat(keep.get(), d->d_name, &target, 0) == 0 ? kindOf(target.st_mode) : Kind::Other;
            entry.size = entry.target == Kind::File ? target.st_size : 0;
            entry.lastWrite = entry.target == Kind::Other ? 0 : target.st_mtim.tv_sec;
        }
        entries.append(entry);
        // Reset after each entry so that errno after the loop tells a readdir failure from the end
        // of the folder.
        errno = 0;
    }
    if (errno != 0)
        return std::nullopt;
    return entries;
}

// Clears the folder open as fd; see clearFolder.
bool clearOpenFolder(int fd, const QString &mask)
{
    // A copy, since readEntries takes the descriptor it is given and this function goes on using
    // fd for openat and unlinkat.
    UniqueFd own(::dup(fd));
    if (!own)
        return false;
    const std::optional<QList<Entry>> entries = readEntries(std::move(own));
    if (!entries)
        return false;
    bool ok = true;
    for (const Entry &e : *entries) {
        // A folder whose name does not match is skipped with all it holds; one that matches but
        // keeps a non-matching entry fails its rmdir, and the result is false.
        if (!matchesFileMask(e.name, mask))
            continue;
        const QByteArray name = hostfs::encodeName(e.name);
        if (e.kind == Kind::Folder) {
            // O_NOFOLLOW: had the folder been swapped for a link since the listing, the open fails
            // instead of clearing what the link leads to. Links themselves take the else branch
            // and lose only their name.
            UniqueFd sub = sys::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A failure does not stop the rest; the result is false if any matching entry stayed.
            if (!sub || !clearOpenFolder(sub.get(), mask) ||
                ::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(fd, name.constData(), 0) != 0) {
            ok = false;
        }
    }
    return ok;
}

} // namespace

std::optional<QList<Entry>> listFolder(const QString &hostDir)
{
    // Unlike the entries, a link given as hostDir itself is followed.
    UniqueFd fd = sys::open(hostfs::encodeName(hostDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!fd)
        return std::nullopt;
    return readEntries(std::move(fd));
}

bool matchesFileMask(const QString &name, const QString &mask)
{
    return hostfs::detail::matchesMask(name, mask);
}

QString makeScratchFolder(const QString &prefix)
{
    // mkdtemp replaces the six X with its own characters and makes the folder with mode 0700;
    // pattern then holds the path it made.
    QByteArray pattern = hostfs::encodeName(QDir::tempPath() + QLatin1Char('/') + prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return hostfs::decodeName(pattern);
}

QString makeTempFileBeside(const QString &hostPath)
{
    const qsizetype slash = hostPath.lastIndexOf(QLatin1Char('/'));
    // Example: /data/out.txt gives folder /data/ and name out.txt, so the temporary is
    // /data/.out.txt. followed by a random 64-bit number in base 36.
    const QString folder = slash < 0 ? QStringLiteral(".") : hostPath.left(slash + 1);
    const QString name = hostPath.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temp = folder + QLatin1Char('.') + name + QLatin1Char('.') +
                             QString::number(QRandomGenerator::global()->generate64(), 36);
        // O_EXCL with O_NOFOLLOW makes the name here and now, never reusing an existing file or a
        // link placed there. The descriptor closes at once; only the name is returned.
        const UniqueFd fd = sys::open(hostfs::encodeName(temp).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd)
            return temp;
        // Any failure but a taken name ends the tries, and 100 taken names in a row give up as
        // well.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

namespace {

// The regular file at hostPath opened for appending, created when missing; none for anything else.
UniqueFd openForAppending(const QString &hostPath)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO under this name, which the S_ISREG check
    // then turns away.
    UniqueFd fd = sys::open(hostfs::encodeName(hostPath).constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat st
    {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return fd;
}

} // namespace

bool appendToFile(const QString &hostPath, const QByteArray &bytes)
{
    const UniqueFd fd = openForAppending(hostPath);
    return fd && sys::writeAll(fd.get(), bytes.constData(), bytes.size());
}

bool AppendingFile::append(const QByteArray &bytes)
{
    // A reader may take the lines by deleting the file: the next batch goes into a new one.
    struct stat st
    {
    };
    // st_nlink 0 means the file was deleted while held open; writes there would reach nobody.
    if (fd_ && (::fstat(fd_.get(), &st) != 0 || st.st_nlink == 0))
        fd_ = {};
    if (!fd_)
        fd_ = openForAppending(path_);
    return fd_ && sys::writeAll(fd_.get(), bytes.constData(), bytes.size());
}

ScratchFolder::ScratchFolder(const QString &prefix) : path_(makeScratchFolder(prefix)) {}

ScratchFolder::~ScratchFolder()
{
    // The folder goes with all it holds that matches *.*; the result is not looked at.
    if (made())
        (void)clearFolder(path_, true, QStringLiteral("*.*"));
}

FileBeside::FileBeside(const QString &hostTarget) : target_(hostTarget), path_(makeTempFileBeside(hostTarget))
{}

FileBeside::~FileBeside()
{
    // A committed temporary now carries the target's name, so only an uncommitted one is removed.
    if (made() && !committed_)
        (void)hostfs::removeFile(path_);
}

bool FileBeside::commit()
{
    // Stays false when the temporary was never made; after a failed rename the destructor removes
    // the temporary.
    committed_ = made() && hostfs::renameFile(path_, target_);
    return committed_;
}

bool clearFolder(const QString &hostDir, bool removeDir, const QString &mask)
{
    const QByteArray path = hostfs::encodeName(hostDir);
    // O_NOFOLLOW: a link given as hostDir is not entered; the folder itself is removed by path
    // afterwards.
    UniqueFd fd = sys::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd)
        return false;
    bool ok = clearOpenFolder(fd.get(), mask);
    fd.reset();
    if (ok && removeDir)
        ok = ::rmdir(path.constData()) == 0;
    return ok;
}

// ---- Writing below a root ------------------------------------------------------------------

NewFile::NewFile(UniqueFd folder, UniqueFd file, QByteArray tempName, QByteArray name)
    : folder_(std::move(folder)), file_(std::move(file)), tempName_(std::move(tempName)),
      name_(std::move(name))
{}

NewFile::~NewFile()
{
    if (committed_)
        return;
    // A temporary name was made by us alone and goes outright; the final name was never touched.
    if (!tempName_.isEmpty()) {
        file_.reset();
        ::unlinkat(folder_.get(), tempName_.constData(), 0);
        return;
    }
    struct stat mine
    {
    };
    // Made under its final name: removed only if that name still leads to this file and not to one
    // put there since.
    if (file_ && ::fstat(file_.get(), &mine) == 0)
        removeIfStill(mine);
}

void NewFile::removeIfStill(const struct stat &mine) const
{
    // Made under its name: removed only while that name still holds this very file.
    struct stat named
    {
    };
    if (::fstatat(folder_.get(), name_.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
        ::unlinkat(folder_.get(), name_.constData(), 0);
}

bool NewFile::write(const char *data, qint64 size)
{
    if (sys::writeAll(file_.get(), data, size))
        return true;
    // Kept at once, before any later call can change errno.
    error_ = errno;
    return false;
}

bool NewFile::commit(std::optional<std::time_t> lastWrite)
{
    if (lastWrite) {
        // times[0] is the access time, left as it is by UTIME_OMIT; times[1] sets the modification
        // time to lastWrite in whole seconds, through the descriptor before it closes.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {*lastWrite, 0}};
        (void)::futimens(file_.get(), times);
    }
    if (tempName_.isEmpty()) {
        // Under its name already: a file that could not be closed whole goes.
        struct stat mine
        {
        };
        const bool known = ::fstat(file_.get(), &mine) == 0;
        if (const int closeError = file_.close(); closeError != 0) {
            error_ = closeError;
            if (known)
                removeIfStill(mine);
            committed_ = true; // nothing left to remove
            return false;
        }
        committed_ = true;
        return true;
    }
    // Closed before the rename, so a write failure that close reports leaves the final name
    // untouched; the temporary stays for the destructor.
    if (const int closeError = file_.close(); closeError != 0) {
        error_ = closeError;
        return false;
    }
    struct stat st
    {
    };
    // Checked again at commit: a read-only file may have appeared under the name since create(),
    // and it keeps its name.
    if (::fstatat(folder_.get(), name_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        readOnlyFile(folder_.get(), name_, st)) {
        error_ = kReadOnlyFile;
        return false;
    }
    // renameat puts the file under its name in one step, replacing whatever file held that name.
    if (::renameat(folder_.get(), tempName_.constData(), folder_.get(), name_.constData()) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    return true;
}

FolderWriter::FolderWriter(const QString &hostRoot)
    : root_(sys::open(hostfs::encodeName(hostRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    // Kept for callers; later walks fail too, since dup of an invalid root fails.
    if (!root_)
        error_ = errno;
}

UniqueFd FolderWriter::openFolders(const QStringList &parts, qsizetype count, int *error) const
{
    // A copy of the root, so walking down moves only this descriptor and root_ stays where it is.
    UniqueFd current(::dup(root_.get()));
    if (!current) {
        *error = errno;
        return {};
    }
    for (qsizetype i = 0; i < count; ++i) {
        // Checked before the name reaches the system, so no part can step out of or beside the
        // path below the root.
        if (!allowedName(parts[i])) {
            *error = EINVAL;
            return {};
        }
        const QByteArray name = hostfs::encodeName(parts[i]);
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        UniqueFd next = sys::openat(current.get(), name.constData(), flags);
        // Only a missing name is made, with 0777 narrowed by the umask. EEXIST means another made
        // it meanwhile, and the open below takes that one.
        if (!next && errno == ENOENT) {
            if (::mkdirat(current.get(), name.constData(), 0777) != 0 && errno != EEXIST) {
                *error = errno;
                return {};
            }
            next = sys::openat(current.get(), name.constData(), flags);
        }
        if (!next) {
            *error = errno == ELOOP ? ENOTDIR : errno;
            return {};
        }
        current = std::move(next);
    }
    return current;
}

bool FolderWriter::makeFolders(const QStringList &parts, int *error) const
{
    return openFolders(parts, parts.size(), error).valid();
}

std::unique_ptr<NewFile> FolderWriter::create(const QStringList &parts, int *error) const
{
    // The last part is the file's name and gets the same check as the folders.
    if (parts.isEmpty() || !allowedName(parts.last())) {
        *error = EINVAL;
        return nullptr;
    }
    UniqueFd folder = openFolders(parts, parts.size() - 1, error);
    if (!folder)
        return nullptr;
    const QByteArray name = hostfs::encodeName(parts.last());
    // First choice: make the file under its own name, which works only when nothing holds that
    // name.
    UniqueFd direct = sys::openat(folder.get(), name.constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (direct)
        return std::make_unique<NewFile>(std::move(folder), std::move(direct), QByteArray(), name);
    if (errno != EEXIST) {
        *error = errno;
        return nullptr;
    }
    struct stat st
    {
    };
    // The name is taken: a folder or a read-only file ends here, while anything else, including a
    // link or a name fstatat could not read, is replaced at commit by renaming a temporary over
    // it.
    if (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = EISDIR;
            return nullptr;
        }
        if (S_ISREG(st.st_mode) && readOnlyFile(folder.get(), name, st)) {
            *error = kReadOnlyFile;
            return nullptr;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Made in the same folder, as .#tessvar- plus a random 64-bit number in base 36 plus .tmp,
        // so the rename at commit stays within one file system.
        const QByteArray temp =
            ".#tessvar-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        UniqueFd file = sys::openat(folder.get(), temp.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file)
            return std::make_unique<NewFile>(std::move(folder), std::move(file), temp, name);
        if (errno != EEXIST) {
            *error = errno;
            return nullptr;
        }
    }
    *error = EEXIST;
    return nullptr;
}

} // namespace platform::foldertree
