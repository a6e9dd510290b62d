// The index of names kept per folder, so that finding a name without regard to case costs a
// hash look-up instead of a listing: built when a folder is first asked, built again when the
// folder's modification time has changed, and brought up to date by our own changes. A folder
// that another process keeps changing is not indexed again for every look-up: while it changes
// between look-ups, each is answered by one pass over its names that compares them as bytes,
// and only one that has kept still for a few look-ups is indexed again.
//
// The modification time is read before the folder is listed, so a change made during the
// listing makes the next look-up list again. Linux (6.13 on) gives a change that follows a
// reading of the time a fine-grained time of its own, so no change goes unnoticed within one
// tick of the clock.
#include "platform/hostfs.h"

#include "platform/hostfs_internal.h"
#include "platform/syscalls_internal.h"

#include <QHash>
#include <QMutex>

#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <strings.h>
#include <unistd.h>

namespace platform::hostfs::detail {

namespace {

constexpr qsizetype kMaxFolders = 64;
// Look-ups answered by a pass over the names of a folder that kept still before it is indexed.
constexpr int kScansBeforeIndex = 4;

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
    QHash<QString, qsizetype> folded; // the first entry of each case-folded name
    QStringList dos;                  // DOS names, made when first asked for
    bool dosMade = false;

    void add(const QString &name)
    {
        const QString key = name.toCaseFolded();
        if (!folded.contains(key))
            folded.insert(key, names.size());
        names.append(name);
        dosMade = false;
    }
};

QMutex indexMutex;
QHash<QString, FolderIndex> &indexes()
{
    static QHash<QString, FolderIndex> all;
    return all;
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
FolderIndex *currentIndex(const QString &hostDir, int folderFd)
{
    struct stat st;
    const int rc = folderFd >= 0 ? ::fstat(folderFd, &st) : ::stat(encodeName(hostDir).constData(), &st);
    QHash<QString, FolderIndex> &all = indexes();
    const auto it = all.find(hostDir);
    if (rc == 0 && it != all.end() && it->stamp == Stamp(st))
        return &*it;
    QStringList names;
    if (rc != 0 || !S_ISDIR(st.st_mode) || !readNames(hostDir, folderFd, &names)) {
        if (it != all.end())
            all.erase(it);
        return nullptr;
    }
    FolderIndex index;
    index.stamp = Stamp(st);
    index.names.reserve(names.size());
    index.folded.reserve(names.size());
    for (const QString &n : names)
        index.add(n);
    if (it == all.end() && all.size() >= kMaxFolders)
        all.clear();
    FolderIndex &stored = all[hostDir];
    stored = std::move(index);
    return &stored;
}

const QStringList &dosNamesOf(FolderIndex &index)
{
    if (!index.dosMade) {
        QStringList present;
        for (const QString &n : index.names)
            if (!n.isEmpty())
                present.append(n);
        const QStringList made = dosNames(present);
        index.dos.clear();
        qsizetype next = 0;
        for (const QString &n : index.names)
            index.dos.append(n.isEmpty() ? QString() : made[next++]);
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
    if (!name.contains(QLatin1Char('~'))) {
        struct stat st;
        const int rc = folderFd >= 0 ? ::fstat(folderFd, &st) : ::stat(encodeName(hostDir).constData(), &st);
        const auto it = indexes().constFind(hostDir);
        if (rc == 0 && S_ISDIR(st.st_mode) && (it == indexes().cend() || !(it->stamp == Stamp(st)))) {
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
    if (!name.contains(QLatin1Char('~')))
        return QString(); // every DOS name that differs from its long name more than by case has one
    const QStringList &dos = dosNamesOf(*index);
    for (qsizetype i = 0; i < dos.size(); ++i)
        if (!dos[i].isEmpty() && dos[i].compare(name, Qt::CaseInsensitive) == 0)
            return index->names[i];
    return QString();
}

QString dosNameOf(const QString &hostDir, const QString &name)
{
    const QMutexLocker lock(&indexMutex);
    FolderIndex *index = currentIndex(hostDir, -1);
    if (!index)
        return QString();
    const qsizetype at = index->names.indexOf(name);
    return at < 0 ? QString() : dosNamesOf(*index).value(at);
}

void noteAdded(const QString &hostDir, const QString &name, const struct stat &before,
               const struct stat &after)
{
    const QMutexLocker lock(&indexMutex);
    QHash<QString, FolderIndex> &all = indexes();
    const auto it = all.find(hostDir);
    if (it == all.end())
        return;
    if (!(it->stamp == Stamp(before))) {
        all.erase(it);
        return;
    }
    const auto at = it->folded.constFind(name.toCaseFolded());
    if (at == it->folded.cend()) {
        it->add(name);
    } else if (it->names[*at] != name) {
        all.erase(it); // beside a name that differs in letter case only: listed again when asked
        return;
    }
    it->stamp = Stamp(after);
}

} // namespace platform::hostfs::detail
