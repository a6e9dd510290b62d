// Waiting for started processes: exit codes, waits that can be cancelled or keep the event loop
// alive. The reaper (processreaper.cpp) collects every child and tells the waits.
#include "platform/process.h"

#include "platform/process_internal.h"
#include "platform/syscalls_internal.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>
#include <signal.h>

namespace platform::process {

bool isRunning(qint64 pid)
{
    return pid > 0 && detail::alive(pid);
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
    const EventSignal ended;
    if (!ended.valid())
        return false; // no wait can be made
    detail::watch(pid, &ended);
    {
        QEventLoop loop;
        QSocketNotifier notifier(ended.fd(), QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (timeoutMs >= 0)
            limit.start(timeoutMs);
        loop.exec();
    }
    detail::unwatch(&ended);
    return ended.clear() || !isRunning(pid);
}

void terminate(qint64 pid)
{
    if (pid > 0)
        detail::sendSignal(pid, SIGTERM);
}

void kill(qint64 pid)
{
    if (pid > 0)
        detail::sendSignal(pid, SIGKILL);
}

ExitWaiter::ExitWaiter(qint64 pid) : pid_(pid)
{
    if (pid_ > 0)
        detail::watch(pid_, &ended_);
}

ExitWaiter::~ExitWaiter()
{
    detail::unwatch(&ended_);
}

bool ExitWaiter::wait()
{
    for (;;) {
        if (detail::stateOf(pid_, &exitCode_) == detail::State::Ended)
            return true;
        if (pid_ <= 0 || !ended_.valid())
            return false;
        pollfd fds[2] = {{cancel_.fd(), POLLIN, 0}, {ended_.fd(), POLLIN, 0}};
        if (sys::poll(fds, 2, -1) < 0 || (fds[0].revents & POLLIN) != 0)
            return false;
        if ((fds[1].revents & POLLIN) != 0) {
            switch (detail::stateOf(pid_, &exitCode_)) {
            case detail::State::Ended:
                return true;
            case detail::State::NotOurs:
                exitCode_ = -1; // another program's process gives no code
                return true;
            case detail::State::Running:
                return false; // told though running: the reaper stopped at the program's end
            }
        }
    }
}

void ExitWaiter::cancel()
{
    cancel_.raise();
}

} // namespace platform::process
