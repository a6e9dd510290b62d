#include "platform/dirwatch.h"

#include "platform/hostfs.h"
#include "platform/hostfs_internal.h"
#include "platform/syscalls_internal.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::dirwatch {
namespace {

// A file is complete once its writer closed it, or when it was moved in whole.
constexpr uint32_t FinishedEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t GoneEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// On the parent of a folder that is gone: the folder (or a folder on the way to it) made again.
constexpr uint32_t ParentEvents = IN_CREATE | IN_MOVED_TO | GoneEvents | IN_ONLYDIR;

// The deepest existing folder above the host path (never the folder itself, even when the path
// ends with a separator).
QByteArray existingParent(QByteArray Path)
{
    while (Path.size() > 1 && Path.endsWith('/'))
        Path.chop(1);
    struct stat st = {};
    do {
        const qsizetype slash = Path.lastIndexOf('/');
        Path.truncate(slash > 0 ? slash : 1);
    } while (Path.size() > 1 && (::stat(Path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)));
    return Path;
}

} // namespace

ChangeNotification::ChangeNotification() = default;

ChangeNotification::~ChangeNotification() = default;

bool ChangeNotification::fail(const char *Call, int Errno)
{
    error_ = QString::fromLocal8Bit(std::strerror(Errno));
    if (error_.isEmpty())
        error_ = QString::fromLatin1(Call);
    return false;
}

// A notification that could not be set up is no notification: every wait fails.
bool ChangeNotification::failOpen(const char *Call, int Errno)
{
    if (Call)
        fail(Call, Errno);
    inotifyFd_.reset();
    watches_.clear();
    return false;
}

bool ChangeNotification::open(const QString &Dir)
{
    if (inotifyFd_)
        return fail("open", EBUSY);
    dir_ = Dir;
    inotifyFd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotifyFd_)
        return failOpen("inotify_init1", errno);
    const QString host = hostfs::toHostPath(Dir);
    if (host.isEmpty())
        return failOpen("open", ENOENT);
    const QByteArray path = hostfs::encodeName(host);
    rootWd_ = addWatch(path);
    if (rootWd_ < 0)
        return failOpen(nullptr, 0); // addWatch said why
    hostDir_ = host;
    return true;
}

int ChangeNotification::addWatch(const QByteArray &Path)
{
    uint32_t mask = FinishedEvents | IN_ONLYDIR;
    if (rootWd_ < 0)
        mask |= GoneEvents; // the folder itself: to notice that it went
    const int wd = ::inotify_add_watch(inotifyFd_.get(), Path.constData(), mask);
    if (wd < 0) {
        fail("inotify_add_watch", errno);
        return -1;
    }
    watches_.insert(wd, Path);
    return wd;
}

Changes ChangeNotification::takeChanges()
{
    return std::exchange(changes_, {});
}

// A name finished again is listed once when it is among the last names listed, which is how a
// writer that closes a file twice shows. Further back in a long batch it is listed again, and its
// second turn finds the file gone: cheaper than a set of every name in the batch.
void ChangeNotification::noteFinished(const char *Name)
{
    constexpr qsizetype SearchedNames = 16;
    const QString name = hostfs::decodeName(Name);
    QStringList &finished = changes_.Finished;
    for (qsizetype i = finished.size() - 1; i >= 0 && i >= finished.size() - SearchedNames; --i) {
        if (finished[i] == name)
            return;
    }
    finished.append(name);
}

// The folder was deleted or moved away: its watches end, and its parent is watched until it
// comes back.
void ChangeNotification::folderGone()
{
    for (auto it = watches_.cbegin(); it != watches_.cend(); ++it)
        (void)::inotify_rm_watch(inotifyFd_.get(), it.key());
    watches_.clear();
    rootWd_ = -1;
    changes_.Finished.clear();
    if (!watchAgain())
        watchParent();
}

// Watches the folder again when it exists; from then on, the next wait asks for a listing.
bool ChangeNotification::watchAgain()
{
    const QString host = hostfs::toHostPath(dir_);
    if (host.isEmpty())
        return false;
    rootWd_ = addWatch(hostfs::encodeName(host));
    if (rootWd_ < 0)
        return false;
    hostDir_ = host;
    if (parentWd_ >= 0)
        (void)::inotify_rm_watch(inotifyFd_.get(), parentWd_);
    parentWd_ = -1;
    parentPath_.clear();
    changes_.Relist = true;
    return true;
}

// Watches the deepest existing folder on the way to the one that is gone, then looks once more,
// for the folder may have come back before that watch began.
void ChangeNotification::watchParent()
{
    const QByteArray parent = existingParent(hostfs::encodeName(hostDir_));
    if (parent != parentPath_ || parentWd_ < 0) {
        if (parentWd_ >= 0)
            (void)::inotify_rm_watch(inotifyFd_.get(), parentWd_);
        parentWd_ = ::inotify_add_watch(inotifyFd_.get(), parent.constData(), ParentEvents);
        parentPath_ = parent;
    }
    (void)watchAgain();
}

void ChangeNotification::take(const inotify_event &Event, bool *Matched)
{
    if (Event.mask & IN_Q_OVERFLOW) {
        changes_.Relist = true; // events were lost: the names are not the whole story
        *Matched = true;
        return;
    }
    if (Event.wd == parentWd_) {
        if (!watchAgain())
            watchParent(); // the folder on the way to ours that came or went
        *Matched = *Matched || rootWd_ >= 0;
        return;
    }
    if (Event.mask & IN_IGNORED) {
        watches_.remove(Event.wd);
        if (Event.wd == rootWd_) {
            folderGone(); // removed by the system, as when its file system was unmounted
            *Matched = *Matched || rootWd_ >= 0; // watched again: what came meanwhile is listed
        }
        return;
    }
    if (Event.wd == rootWd_ && (Event.mask & GoneEvents)) {
        folderGone();
        *Matched = *Matched || rootWd_ >= 0;
        return;
    }
    if (!(Event.mask & FinishedEvents))
        return;
    *Matched = true;
    if (Event.wd == rootWd_ && !(Event.mask & IN_ISDIR) && (Event.mask & FinishedEvents) && Event.len > 0)
        noteFinished(Event.name);
}

// Reads every queued event; Matched tells whether one of them is a change the filter reports.
bool ChangeNotification::drain(bool *Matched)
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = sys::read(inotifyFd_.get(), buffer, sizeof buffer);
        if (n < 0)
            return errno == EAGAIN ? true : fail("read", errno);
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            take(*event, Matched);
        }
        if (static_cast<size_t>(n) < sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1)
            return true; // room was left: the queue is empty now
    }
}

WaitResult ChangeNotification::wait(int TimeoutMs)
{
    if (!inotifyFd_)
        return WaitResult::Failed;
    pollfd ready = {inotifyFd_.get(), POLLIN, 0};
    const int n = sys::poll(&ready, 1, TimeoutMs);
    if (n < 0) {
        fail("poll", errno);
        return WaitResult::Failed;
    }
    // Take the events now, so that changes made while the caller handles this signal queue up
    // for the next wait.
    return n == 0 ? WaitResult::Timeout : check();
}

WaitResult ChangeNotification::check()
{
    if (!inotifyFd_)
        return WaitResult::Failed;
    bool matched = false;
    if (!drain(&matched))
        return WaitResult::Failed;
    return matched ? WaitResult::Signalled : WaitResult::Timeout;
}

bool matchesListingMask(const QString &HostDir, const QString &Name, const QString &Mask)
{
    if (hostfs::detail::matchesMask(Name, Mask))
        return true;
    const bool wildcards = Mask.contains(QLatin1Char('*')) || Mask.contains(QLatin1Char('?'));
    if (wildcards || !hostfs::detail::hasDosFormOfItsOwn(Name))
        return false;
    // The DOS name depends on the folder's other names: ask the listing itself.
    const QList<hostfs::FindEntry> found = hostfs::findFiles(HostDir + QLatin1Char('/') + Mask);
    for (const hostfs::FindEntry &entry : found) {
        if (entry.name == Name)
            return true;
    }
    return false;
}

} // namespace platform::dirwatch
