#include "platform/dirwatch.h"

#include "platform/hostfs.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform::dirwatch {
namespace {

constexpr uint32_t NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t WriteEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

// The inotify events that the filter asks for.
uint32_t inotifyMask(unsigned Filter)
{
    uint32_t mask = 0;
    if (Filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))
        mask |= NameEvents;
    if (Filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))
        mask |= IN_ATTRIB;
    if (Filter & FILE_NOTIFY_CHANGE_SIZE)
        mask |= IN_MODIFY;
    if (Filter & FILE_NOTIFY_CHANGE_LAST_WRITE)
        mask |= WriteEvents;
    return mask;
}

// Whether one event is a change that the filter reports.
bool matches(unsigned Filter, uint32_t Mask)
{
    if (Mask & IN_Q_OVERFLOW)
        return true; // events were lost: report a change
    const bool isDir = Mask & IN_ISDIR;
    if ((Filter & FILE_NOTIFY_CHANGE_FILE_NAME) && !isDir && (Mask & NameEvents))
        return true;
    if ((Filter & FILE_NOTIFY_CHANGE_DIR_NAME) && isDir && (Mask & NameEvents))
        return true;
    return (Mask & inotifyMask(Filter & ~(FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME))) != 0;
}

} // namespace

ChangeNotification::ChangeNotification() = default;

ChangeNotification::~ChangeNotification()
{
    if (inotifyFd_ >= 0)
        ::close(inotifyFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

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
    if (inotifyFd_ >= 0)
        ::close(inotifyFd_);
    inotifyFd_ = -1;
    watches_.clear();
    return false;
}

bool ChangeNotification::open(const QString &Dir, bool Recursive, unsigned FilterMask)
{
    if (inotifyFd_ >= 0)
        return fail("open", EBUSY);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    recursive_ = Recursive;
    filter_ = FilterMask;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        return failOpen("eventfd", errno);
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0)
        return failOpen("inotify_init1", errno);
    const QString host = hostfs::toHostPath(Dir);
    if (host.isEmpty())
        return failOpen("open", ENOENT);
    const QByteArray path = QFile::encodeName(host);
    if (!addWatch(path))
        return failOpen(nullptr, 0); // addWatch said why
    if (recursive_)
        addSubfolders(path);
    return true;
}

bool ChangeNotification::addWatch(const QByteArray &Path)
{
    uint32_t mask = inotifyMask(filter_) | IN_ONLYDIR;
    if (recursive_)
        mask |= IN_CREATE | IN_MOVED_TO; // to follow new folders
    const int wd = ::inotify_add_watch(inotifyFd_, Path.constData(), mask);
    if (wd < 0)
        return fail("inotify_add_watch", errno);
    watches_.insert(wd, Path);
    return true;
}

void ChangeNotification::addSubfolders(const QByteArray &Path)
{
    const QDir dir(QFile::decodeName(Path));
    const QStringList subs =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &sub : subs) {
        const QByteArray child = Path + '/' + QFile::encodeName(sub);
        if (addWatch(child))
            addSubfolders(child);
    }
}

void ChangeNotification::wake()
{
    const uint64_t one = 1;
    if (wakeFd_ >= 0)
        (void)!::write(wakeFd_, &one, sizeof one);
}

// Reads every queued event; Matched tells whether one of them is a change the filter reports.
bool ChangeNotification::drain(bool *Matched)
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR ? true : fail("read", errno);
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_IGNORED) {
                watches_.remove(event->wd);
                continue;
            }
            if (recursive_ && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                event->len > 0 && watches_.contains(event->wd)) {
                const QByteArray child = watches_.value(event->wd) + '/' + QByteArray(event->name);
                if (addWatch(child))
                    addSubfolders(child);
            }
            if (matches(filter_, event->mask))
                *Matched = true;
        }
    }
}

WaitResult ChangeNotification::wait(int TimeoutMs)
{
    if (inotifyFd_ < 0)
        return WaitResult::Failed;
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, TimeoutMs);
    if (ready < 0)
        return errno == EINTR ? WaitResult::Timeout : (fail("poll", errno), WaitResult::Failed);
    if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        (void)!::read(wakeFd_, &count, sizeof count);
        return WaitResult::Woken;
    }
    if (ready == 0)
        return WaitResult::Timeout;
    // Take the events now, so that changes made while the caller handles this signal queue up
    // for the next wait.
    bool matched = false;
    if (!drain(&matched))
        return WaitResult::Failed;
    return matched ? WaitResult::Signalled : WaitResult::Timeout;
}

} // namespace platform::dirwatch
