// The children this process started and their one reaper: a thread that sleeps in poll() on the
// children's pidfds (and on those of other processes somebody waits for) and a wake-up event,
// reaps each child as it ends, keeps its exit code and tells whoever waits for it. This is the
// program's one waitpid.
#include "platform/process.h"

#include "platform/process_internal.h"
#include "platform/syscalls_internal.h"

#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::process {

namespace detail {

namespace {

// Where the system has no pidfds, the reaper looks at what it waits for this often.
constexpr int kFallbackPollMs = 100;

// The process's pidfd; none where the system has none or the process is gone. Through
// syscall(): the C library's own declaration lacks C linkage in this release.
UniqueFd openPidFd(pid_t pid)
{
    return UniqueFd(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1);
}

int codeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool exists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Whether the process that the pidfd stands for has ended.
bool pidFdReady(const UniqueFd &pidFd)
{
    pollfd p{pidFd.get(), POLLIN, 0};
    return sys::poll(&p, 1, 0) > 0;
}

class Reaper
{
public:
    Reaper() = default;

    ~Reaper()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            for (const Watch &w : watches_)
                w.ended->raise(); // nobody is left to tell them later
        }
        wake_.raise();
        if (thread_.joinable())
            thread_.join();
    }

    Reaper(const Reaper &) = delete;
    Reaper &operator=(const Reaper &) = delete;

    void adopt(pid_t pid)
    {
        UniqueFd pidFd = openPidFd(pid);
        {
            const std::lock_guard lock(mutex_);
            children_.insert_or_assign(pid, Child{std::move(pidFd)});
            startLocked();
        }
        wake_.raise();
    }

    void forgetWhenEnded(pid_t pid)
    {
        const std::lock_guard lock(mutex_);
        const auto it = children_.find(pid);
        if (it == children_.end())
            return;
        if (it->second.ended)
            children_.erase(it);
        else
            it->second.forget = true;
    }

    State stateOf(pid_t pid, int *code)
    {
        const std::lock_guard lock(mutex_);
        const auto it = children_.find(pid);
        if (it == children_.end())
            return State::NotOurs;
        if (!it->second.ended)
            return State::Running;
        *code = it->second.code;
        return State::Ended;
    }

    bool alive(pid_t pid)
    {
        {
            const std::lock_guard lock(mutex_);
            const auto it = children_.find(pid);
            if (it != children_.end()) {
                const Child &child = it->second;
                // Without a pidfd the reaper's next look decides.
                return !child.ended && !(child.pidFd && pidFdReady(child.pidFd));
            }
        }
        return exists(pid);
    }

    void sendSignal(pid_t pid, int signal)
    {
        {
            const std::lock_guard lock(mutex_);
            const auto it = children_.find(pid);
            if (it != children_.end()) {
                const Child &child = it->second;
                if (child.ended)
                    return;
                if (child.pidFd) {
                    (void)::syscall(SYS_pidfd_send_signal, child.pidFd.get(), signal, nullptr, 0);
                    return;
                }
            }
        }
        ::kill(pid, signal);
    }

    void watch(pid_t pid, const EventSignal *ended)
    {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                ended->raise();
                return;
            }
            const auto it = children_.find(pid);
            if (it != children_.end()) {
                watches_.push_back({pid, ended, {}, false});
                if (it->second.ended)
                    ended->raise();
                return;
            }
        }
        UniqueFd pidFd = openPidFd(pid); // another process: its own pidfd tells when it is gone
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                ended->raise();
                return;
            }
            watches_.push_back({pid, ended, std::move(pidFd), true});
            startLocked();
        }
        wake_.raise();
    }

    void unwatch(const EventSignal *ended)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(watches_, [ended](const Watch &w) { return w.ended == ended; });
    }

private:
    struct Child
    {
        UniqueFd pidFd; // none without pidfd support, and once reaped
        bool ended = false;
        int code = -1;
        bool forget = false;
    };

    // A wait for the end of one process.
    struct Watch
    {
        pid_t pid;
        const EventSignal *ended;
        UniqueFd pidFd; // for another process, while it has not ended
        bool other;     // not our child
    };

    void startLocked()
    {
        if (!thread_.joinable() && !stopping_)
            thread_ = std::thread([this] { run(); });
    }

    void tellLocked(pid_t pid)
    {
        for (const Watch &w : watches_) {
            if (w.pid == pid && !w.other)
                w.ended->raise();
        }
    }

    // Reaps the children that have ended and tells who waits for them and for other processes
    // that are gone; collects the descriptors to sleep on, and says whether some process can
    // only be looked at again later.
    bool reapEndedLocked(std::vector<pollfd> &fds)
    {
        bool fallback = false;
        for (auto it = children_.begin(); it != children_.end();) {
            Child &child = it->second;
            if (!child.ended) {
                int status = 0;
                const pid_t r = sys::waitpid(it->first, &status, WNOHANG);
                if (r != 0) { // reaped, or not ours any more (somebody outside took it)
                    child.ended = true;
                    child.code = r > 0 ? codeOf(status) : -1;
                    child.pidFd.reset();
                    tellLocked(it->first);
                } else if (child.pidFd) {
                    fds.push_back({child.pidFd.get(), POLLIN, 0});
                } else {
                    fallback = true;
                }
            }
            if (child.ended && child.forget)
                it = children_.erase(it);
            else
                ++it;
        }
        for (Watch &w : watches_) {
            if (!w.other || w.pid == 0)
                continue;
            if (w.pidFd ? pidFdReady(w.pidFd) : !exists(w.pid)) {
                w.ended->raise();
                w.pidFd.reset();
                w.pid = 0; // told: nothing more to look at
            } else if (w.pidFd) {
                fds.push_back({w.pidFd.get(), POLLIN, 0});
            } else {
                fallback = true;
            }
        }
        return fallback;
    }

    void run()
    {
        std::vector<pollfd> fds;
        for (;;) {
            bool fallback = false;
            {
                const std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
                fds.assign(1, {wake_.fd(), POLLIN, 0});
                fallback = reapEndedLocked(fds);
            }
            // The descriptors stay open while we sleep: only this thread reaps and closes them.
            if (sys::poll(fds.data(), fds.size(), fallback ? kFallbackPollMs : -1) > 0 &&
                (fds[0].revents & POLLIN))
                wake_.clear();
        }
    }

    std::mutex mutex_;
    std::unordered_map<pid_t, Child> children_;
    std::vector<Watch> watches_;
    std::thread thread_;
    const EventSignal wake_;
    bool stopping_ = false;
};

Reaper &reaper()
{
    static Reaper instance; // stopped and joined at the program's end
    return instance;
}

} // namespace

void adopt(qint64 pid)
{
    reaper().adopt(static_cast<pid_t>(pid));
}

void forgetWhenEnded(qint64 pid)
{
    reaper().forgetWhenEnded(static_cast<pid_t>(pid));
}

State stateOf(qint64 pid, int *code)
{
    return reaper().stateOf(static_cast<pid_t>(pid), code);
}

bool alive(qint64 pid)
{
    return reaper().alive(static_cast<pid_t>(pid));
}

void sendSignal(qint64 pid, int signal)
{
    reaper().sendSignal(static_cast<pid_t>(pid), signal);
}

void watch(qint64 pid, const EventSignal *ended)
{
    reaper().watch(static_cast<pid_t>(pid), ended);
}

void unwatch(const EventSignal *ended)
{
    reaper().unwatch(ended);
}

} // namespace detail

void reapWhenEnded(qint64 pid)
{
    if (pid > 0)
        detail::forgetWhenEnded(pid);
}

} // namespace platform::process
