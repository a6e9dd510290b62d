// The reaper of started programs that nobody waits for (RUNEXE): a thread that sleeps in poll()
// on the children's pidfds and a wake-up event, and reaps each child as it ends through the
// module's one reap (processwait.cpp).
#include "platform/process.h"

#include "platform/fd.h"
#include "platform/process_internal.h"
#include "platform/syscalls_internal.h"

#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

namespace platform::process {

namespace {

using detail::kFallbackPollMs;

class Reaper
{
public:
    Reaper() = default;

    ~Reaper()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeUp();
        if (thread_.joinable())
            thread_.join();
    }

    Reaper(const Reaper &) = delete;
    Reaper &operator=(const Reaper &) = delete;

    void add(qint64 pid)
    {
        UniqueFd pidFd = detail::openPidFd(pid);
        {
            const std::lock_guard lock(mutex_);
            if (stopping_)
                return;
            children_.push_back({pid, std::move(pidFd)});
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wakeUp();
    }

private:
    struct Child
    {
        qint64 pid;
        UniqueFd pidFd; // none without pidfd support
    };

    void wakeUp() const { wake_.raise(); }

    // Reaps the children that have ended; true while any is left to wait for.
    bool reapEnded()
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(children_, [](const Child &child) {
            // Reaped, or not ours any more: its pidfd goes with it, and nobody asks for its code.
            int code = -1;
            if (detail::reap(child.pid, &code) == detail::State::Running)
                return false;
            detail::forgetEnded(child.pid);
            return true;
        });
        return !children_.empty();
    }

    void run()
    {
        std::vector<pollfd> fds;
        for (;;) {
            reapEnded();
            bool fallback = false;
            {
                const std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
                fds.assign(1, {wake_.fd(), POLLIN, 0});
                for (const Child &child : children_) {
                    if (child.pidFd)
                        fds.push_back({child.pidFd.get(), POLLIN, 0});
                    else
                        fallback = true;
                }
            }
            if (sys::poll(fds.data(), fds.size(), fallback ? kFallbackPollMs : -1) > 0 &&
                (fds[0].revents & POLLIN))
                wake_.clear();
        }
    }

    std::mutex mutex_;
    std::vector<Child> children_;
    std::thread thread_;
    const EventSignal wake_;
    bool stopping_ = false;
};

} // namespace

void reapWhenEnded(qint64 pid)
{
    static Reaper reaper; // stopped and joined at the program's end
    if (pid > 0)
        reaper.add(pid);
}

} // namespace platform::process
