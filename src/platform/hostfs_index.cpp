// The index of names kept per folder, so that finding a name without regard to case costs a
// hash look-up instead of a listing: built when a folder is first asked, built again when the
// folder's modification time has changed, and brought up to date by our own changes. An
// indexed folder is watched (inotify): the names that others add, remove or rename are put into
// its index at the next look-up, so a folder that another process keeps changing is not listed
// again. At most kMaxFolders folders are indexed (and watched) at a time. Where a folder cannot
// be watched (no inotify instance or no watch left, or a file system that others change
// unseen by inotify: a network or FUSE one), a folder that changes between look-ups has each
// answered by one pass over its names compared as bytes, and is indexed again only once it
// kept still. Changes lost to a full event queue make every folder listed again when asked.
//
// The modification time is read before the folder is listed, so a change made during the
// listing makes the next look-up list again. Linux (6.13 on) gives a change that follows a
// reading of the time a fine-grained time of its own, so no change goes unnoticed within one
// tick of the clock.
#include "platform/fd.h"
#include "platform/hostfs.h"

#include "platform/hostfs_internal.h"
#include "platform/syscalls_internal.h"

#include <QHash>
#include <QMutex>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

namespace platform::hostfs::detail {

namespace {

constexpr qsizetype kMaxFolders = 64;
// Look-ups answered by a pass over the names of a folder that kept still before it is indexed.
constexpr int kScansBeforeIndex = 4;
// Removed names kept as empty places before an index is packed (and at least half its places).
constexpr qsizetype kGoneBeforePacking = 256;

struct Stamp
{
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {};

    explicit Stamp(const struct stat &st) : dev(st.st_dev), ino(st.st_ino), mtime(st.st_mtim) {}
    Stamp() = default;
    bool operator==(const Stamp &o) const
    {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

struct FolderIndex
{
    Stamp stamp;
    QStringList names;                // in directory order; a removed one is empty
    qsizetype gone = 0;               // the empty places in names
    QHash<QString, qsizetype> folded; // the first entry of each case-folded name
    QList<QByteArray> dos;            // DOS names, made when first asked for
    bool dosMade = false;
    int watch = -1;        // the watch that keeps it up to date; -1: only the stamp tells
    bool variants = false; // two names differ in letter case only

    // A name of the listing.
    void add(const QString &name)
    {
        const QString key = name.toCaseFolded();
        if (!folded.contains(key))
            folded.insert(key, names.size());
        else
            variants = true;
        names.append(name);
        dosMade = false;
    }
    // A name that appeared since (it may be in the listing already); false when the index
    // cannot tell, beside a name that differs in letter case only.
    bool added(const QString &name)
    {
        const auto at = folded.constFind(name.toCaseFolded());
        if (at == folded.cend()) {
            add(name);
            return true;
        }
        return names[*at] == name;
    }
    // A name that went; false when the index cannot tell.
    bool removed(const QString &name)
    {
        const auto at = folded.find(name.toCaseFolded());
        if (at == folded.end())
            return true; // made and removed before the listing
        if (names[*at] != name || variants)
            return false;
        names[*at].clear();
        folded.erase(at);
        dosMade = false;
        if (++gone >= kGoneBeforePacking && gone * 2 >= names.size())
            pack();
        return true;
    }
    // Drops the empty places of removed names, so that a folder whose names keep coming and
    // going is not held by an index that grows with every name it ever had.
    void pack()
    {
        QStringList present;
        present.reserve(names.size() - gone);
        for (const QString &n : std::as_const(names))
            if (!n.isEmpty())
                present.append(n);
        names.clear();
        folded.clear();
        variants = false;
        gone = 0;
        for (const QString &n : std::as_const(present))
            add(n);
    }
};

QMutex indexMutex;
QHash<QString, FolderIndex> &indexes()
{
    static QHash<QString, FolderIndex> all;
    return all;
}

// The watch on the indexed folders: one inotify instance, read without waiting at each look-up.
struct IndexWatch
{
    UniqueFd fd;                      // closing it ends every watch
    QMultiHash<int, QString> folders; // watch descriptor -> indexed folders it stands for
};
IndexWatch &indexWatch()
{
    static IndexWatch watch;
    return watch;
}

// Whether folders can be watched here (the inotify instance made when first asked).
bool watchable()
{
    IndexWatch &w = indexWatch();
    if (!w.fd)
        w.fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    return w.fd.valid();
}

// Whether inotify sees every change made in the folder: not on a network file system, whose
// other clients change it unseen, nor on a FUSE one, whose server may.
bool seesEveryChange(const QString &hostDir, int folderFd)
{
    struct statfs fs;
    const int rc = folderFd >= 0 ? ::fstatfs(folderFd, &fs) : ::statfs(encodeName(hostDir).constData(), &fs);
    if (rc != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case OCFS2_SUPER_MAGIC:
        return false;
    default:
        return true;
    }
}

// Starts watching the folder for names that come and go; the watch descriptor, -1 when it
// cannot be watched.
int follow(const QString &hostDir, int folderFd)
{
    IndexWatch &w = indexWatch();
    if (!watchable() || !seesEveryChange(hostDir, folderFd))
        return -1;
    const QByteArray path =
        folderFd >= 0 ? "/proc/self/fd/" + QByteArray::number(folderFd) : encodeName(hostDir);
    const int wd = ::inotify_add_watch(w.fd.get(), path.constData(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                           IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (wd >= 0 && !w.folders.contains(wd, hostDir))
        w.folders.insert(wd, hostDir);
    return wd;
}

// Drops an index, and its watch when no other index needs it.
void forget(QHash<QString, FolderIndex>::iterator it)
{
    IndexWatch &w = indexWatch();
    const int wd = it->watch;
    const QString folder = it.key();
    indexes().erase(it);
    if (wd < 0)
        return;
    w.folders.remove(wd, folder);
    if (!w.folders.contains(wd))
        (void)::inotify_rm_watch(w.fd.get(), wd);
}

void forgetAll()
{
    IndexWatch &w = indexWatch();
    indexes().clear();
    w.folders.clear();
    w.fd.reset(); // every watch goes with it
}

// Puts into the indexes what the watch saw since the last look-up.
void takeWatchedChanges()
{
    IndexWatch &w = indexWatch();
    if (!w.fd)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(w.fd.get(), buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                forgetAll(); // changes were lost: every folder is listed again when asked
                return;
            }
            const QStringList folders = w.folders.values(event->wd);
            for (const QString &folder : folders) {
                const auto it = indexes().find(folder);
                if (it == indexes().end() || it->watch != event->wd)
                    continue;
                bool known = !(event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED));
                if (known && event->len > 0) {
                    const QString name = decodeName(QByteArray(event->name));
                    known = event->mask & (IN_CREATE | IN_MOVED_TO) ? it->added(name) : it->removed(name);
                }
                if (!known)
                    forget(it);
            }
            if (event->mask & IN_IGNORED)
                w.folders.remove(event->wd);
        }
    }
}

// The folders whose look-ups were answered by a pass over their names: the state they were in
// and how many look-ups have seen that state.
struct Scanned
{
    Stamp stamp;
    int count = 0;
};
QHash<QString, Scanned> &scans()
{
    static QHash<QString, Scanned> all;
    return all;
}

bool isAscii(const char *s)
{
    for (; *s; ++s) {
        if (static_cast<unsigned char>(*s) >= 0x80)
            return false;
    }
    return true;
}

// A listing of the folder, by a descriptor of its own (folderFd, when not -1, is one of it).
sys::DirStream openListing(const QString &hostDir, int folderFd)
{
    return sys::openDirStream(
        folderFd >= 0 ? sys::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                      : sys::open(encodeName(hostDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// One pass over the folder's names for the first that equals name without regard to case, as
// the index would find it; nullopt when the folder cannot be read.
std::optional<QString> scanFor(const QString &hostDir, int folderFd, const QString &name)
{
    const sys::DirStream dir = openListing(hostDir, folderFd);
    if (!dir)
        return std::nullopt;
    const QString folded = name.toCaseFolded();
    const QByteArray bytes = encodeName(name);
    const bool asciiName = isAscii(bytes.constData());
    std::optional<QString> found = QString();
    while (const dirent *e = ::readdir(dir.get())) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // Two ASCII names are equal without regard to case exactly when their bytes are.
        const bool match = asciiName && isAscii(n) ? ::strcasecmp(n, bytes.constData()) == 0
                                                   : decodeName(QByteArray(n)).toCaseFolded() == folded;
        if (match) {
            found = decodeName(QByteArray(n));
            break;
        }
    }
    return found;
}

// The folder's names, by a descriptor of its own; false when it cannot be listed.
bool readNames(const QString &hostDir, int folderFd, QStringList *names)
{
    const sys::DirStream dir = openListing(hostDir, folderFd);
    if (!dir)
        return false;
    while (const dirent *e = ::readdir(dir.get())) {
        const char *n = e->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
            names->append(decodeName(QByteArray(n)));
    }
    return true;
}

// The folder's current index, with the lock held; nullptr when the folder cannot be read.
// Whether the index still tells the folder's names: it is watched (and the folder is the one
// it watches), or the folder has not changed since it was listed.
bool upToDate(FolderIndex &index, const struct stat &st)
{
    const Stamp now(st);
    if (index.watch >= 0 && index.stamp.dev == now.dev && index.stamp.ino == now.ino)
        index.stamp = now;
    return index.stamp == now;
}

FolderIndex *currentIndex(const QString &hostDir, int folderFd)
{
    takeWatchedChanges();
    struct stat st;
    const int rc = folderFd >= 0 ? ::fstat(folderFd, &st) : ::stat(encodeName(hostDir).constData(), &st);
    QHash<QString, FolderIndex> &all = indexes();
    auto it = all.find(hostDir);
    if (rc == 0 && it != all.end() && upToDate(*it, st))
        return &*it;
    if (it != all.end())
        forget(it);
    if (rc != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    if (all.size() >= kMaxFolders)
        forgetAll();
    // Watched before it is listed, so that no change made meanwhile is missed.
    const int watch = follow(hostDir, folderFd);
    QStringList names;
    if (!readNames(hostDir, folderFd, &names)) {
        if (watch >= 0 && indexWatch().folders.remove(watch, hostDir) > 0 &&
            !indexWatch().folders.contains(watch))
            (void)::inotify_rm_watch(indexWatch().fd.get(), watch);
        return nullptr;
    }
    FolderIndex index;
    index.stamp = Stamp(st);
    index.watch = watch;
    index.names.reserve(names.size());
    index.folded.reserve(names.size());
    for (const QString &n : names)
        index.add(n);
    FolderIndex &stored = all[hostDir];
    stored = std::move(index);
    return &stored;
}

const QList<QByteArray> &dosNamesOf(FolderIndex &index)
{
    if (!index.dosMade) {
        QStringList present;
        for (const QString &n : index.names)
            if (!n.isEmpty())
                present.append(n);
        const QList<QByteArray> made = dosNames(present);
        index.dos.clear();
        qsizetype next = 0;
        for (const QString &n : index.names)
            index.dos.append(n.isEmpty() ? QByteArray() : made[next++]);
        index.dosMade = true;
    }
    return index.dos;
}

} // namespace

QStringList listNames(const QString &hostDir)
{
    QStringList names;
    (void)readNames(hostDir, -1, &names);
    return names;
}

QString findEntry(const QString &hostDir, const QString &name, int folderFd)
{
    const QMutexLocker lock(&indexMutex);
    // A folder that is not watched (none can be, or its index was made without a watch) and
    // changed since it was listed: a few look-ups by a pass over its names before it is
    // listed again.
    const auto indexed = indexes().constFind(hostDir);
    if (!mayBeDosName(name) && (!watchable() || (indexed != indexes().cend() && indexed->watch < 0))) {
        struct stat st;
        const int rc = folderFd >= 0 ? ::fstat(folderFd, &st) : ::stat(encodeName(hostDir).constData(), &st);
        const auto it = indexes().find(hostDir);
        if (rc == 0 && S_ISDIR(st.st_mode) && (it == indexes().end() || !upToDate(*it, st))) {
            if (!scans().contains(hostDir) && scans().size() >= kMaxFolders)
                scans().clear();
            Scanned &scanned = scans()[hostDir];
            if (!(scanned.stamp == Stamp(st)))
                scanned = {Stamp(st), 0};
            if (++scanned.count <= kScansBeforeIndex) {
                if (const std::optional<QString> found = scanFor(hostDir, folderFd, name))
                    return *found;
            }
        }
    }
    FolderIndex *index = currentIndex(hostDir, folderFd);
    if (!index)
        return QString();
    const auto it = index->folded.constFind(name.toCaseFolded());
    if (it != index->folded.cend())
        return index->names[*it];
    if (!mayBeDosName(name))
        return QString();
    const QList<QByteArray> &dos = dosNamesOf(*index);
    for (qsizetype i = 0; i < dos.size(); ++i)
        if (!dos[i].isEmpty() && isDosName(name, dos[i]))
            return index->names[i];
    return QString();
}

QByteArray dosNameOf(const QString &hostDir, const QString &name)
{
    const QMutexLocker lock(&indexMutex);
    FolderIndex *index = currentIndex(hostDir, -1);
    if (!index)
        return QByteArray();
    const qsizetype at = index->names.indexOf(name);
    return at < 0 ? QByteArray() : dosNamesOf(*index).value(at);
}

void noteAdded(const QString &hostDir, const QString &name, const struct stat &before,
               const struct stat &after)
{
    const QMutexLocker lock(&indexMutex);
    QHash<QString, FolderIndex> &all = indexes();
    const auto it = all.find(hostDir);
    if (it == all.end())
        return;
    if (!(it->stamp == Stamp(before)) && it->watch < 0) {
        forget(it);
        return;
    }
    if (!it->added(name)) {
        forget(it); // beside a name that differs in letter case only: listed again when asked
        return;
    }
    it->stamp = Stamp(after);
}

} // namespace platform::hostfs::detail
