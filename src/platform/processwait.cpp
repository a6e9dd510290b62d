// Waiting for started processes: reaping, exit codes, waits that can be cancelled or keep the
// event loop alive.
#include "platform/process.h"

#include "platform/process_internal.h"
#include "platform/syscalls_internal.h"

#include <QEventLoop>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::process {

namespace detail {

namespace {

// Exit codes of children that one caller reaped, for every other caller that asks later.
std::mutex endedMutex;
QHash<qint64, int> endedCodes;

int codeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool lookUpEnded(qint64 pid, int *code)
{
    const std::lock_guard lock(endedMutex);
    const auto it = endedCodes.constFind(pid);
    if (it == endedCodes.constEnd())
        return false;
    *code = it.value();
    return true;
}

} // namespace

State reap(qint64 pid, int *code)
{
    if (lookUpEnded(pid, code))
        return State::Ended;
    int status = 0;
    const pid_t r = sys::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (r == 0)
        return State::Running;
    if (r < 0) // another thread may have reaped it just now
        return lookUpEnded(pid, code) ? State::Ended : State::Unknown;
    *code = codeOf(status);
    const std::lock_guard lock(endedMutex);
    endedCodes.insert(pid, *code);
    return State::Ended;
}

void forgetEnded(qint64 pid)
{
    const std::lock_guard lock(endedMutex);
    endedCodes.remove(pid);
}

// Through syscall(): the C library's own declaration lacks C linkage in this release.
UniqueFd openPidFd(qint64 pid)
{
    return UniqueFd(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)) : -1);
}

} // namespace detail

namespace {

using detail::kFallbackPollMs;
using detail::openPidFd;

bool exists(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// True when the process has ended; the exit code is set for our own children.
bool hasEnded(qint64 pid, int *code)
{
    switch (detail::reap(pid, code)) {
    case detail::State::Running:
        return false;
    case detail::State::Ended:
        return true;
    case detail::State::Unknown:
        break;
    }
    return !exists(pid);
}

} // namespace

bool isRunning(qint64 pid)
{
    int code = -1;
    return pid > 0 && !hasEnded(pid, &code);
}

int waitForExit(qint64 pid)
{
    if (pid <= 0)
        return -1;
    ExitWaiter waiter(pid);
    return waiter.wait() ? waiter.exitCode() : -1;
}

bool waitForExitWithEvents(qint64 pid, int timeoutMs)
{
    if (!isRunning(pid))
        return true;
    QEventLoop loop;
    const UniqueFd fd = openPidFd(pid);
    std::unique_ptr<QSocketNotifier> notifier;
    bool ended = false;
    QTimer look;
    if (fd) {
        notifier = std::make_unique<QSocketNotifier>(fd.get(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, [&] {
            ended = true;
            loop.quit();
        });
    } else {
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (!isRunning(pid))
                loop.quit();
        });
        look.start(kFallbackPollMs);
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs >= 0)
        limit.start(timeoutMs);
    if (isRunning(pid))
        loop.exec();
    notifier.reset();
    return !isRunning(pid) || ended;
}

void terminate(qint64 pid)
{
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
}

void kill(qint64 pid)
{
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

ExitWaiter::ExitWaiter(qint64 pid) : pid_(pid), pidFd_(openPidFd(pid)) {}

ExitWaiter::~ExitWaiter() = default;

bool ExitWaiter::wait()
{
    for (;;) {
        if (hasEnded(pid_, &exitCode_))
            return true;
        pollfd fds[2] = {{cancel_.fd(), POLLIN, 0}, {pidFd_.get(), POLLIN, 0}};
        const bool withPidFd = pidFd_.valid();
        const int r = sys::poll(fds, withPidFd ? 2 : 1, withPidFd ? -1 : kFallbackPollMs);
        if (r < 0)
            return false;
        if (r > 0 && (fds[0].revents & POLLIN) != 0)
            return false;
        if (r > 0 && fds[1].revents != 0) {
            // Ended; a process that is not our child cannot be reaped and gives no code.
            if (!hasEnded(pid_, &exitCode_))
                exitCode_ = -1;
            return true;
        }
    }
}

void ExitWaiter::cancel()
{
    cancel_.raise();
}

} // namespace platform::process
