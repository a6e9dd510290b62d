// The one reaper of started programs that nobody waits for (RUNEXE): a thread that sleeps in
// poll() on the children's pidfds and a wake-up event, and reaps each child as it ends.
#include "platform/process.h"

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::process {

namespace {

// Without pidfd support the reaper looks at its children this often.
constexpr int kFallbackPollMs = 200;

class Reaper
{
public:
    Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    ~Reaper()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wakeUp();
        if (thread_.joinable())
            thread_.join();
        for (const Child &child : children_)
            closeFd(child.pidFd);
        closeFd(wake_);
    }

    Reaper(const Reaper &) = delete;
    Reaper &operator=(const Reaper &) = delete;

    void add(qint64 pid)
    {
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                closeFd(pidFd);
                return;
            }
            children_.push_back({pid, pidFd});
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wakeUp();
    }

private:
    struct Child
    {
        qint64 pid;
        int pidFd; // -1 without pidfd support
    };

    static void closeFd(int fd)
    {
        if (fd >= 0)
            ::close(fd);
    }

    void wakeUp() const
    {
        if (wake_ >= 0) [[maybe_unused]]
            const int r = ::eventfd_write(wake_, 1);
    }

    // Reaps the children that have ended; true while any is left to wait for.
    bool reapEnded()
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(children_, [](const Child &child) {
            pid_t r = 0;
            do {
                r = ::waitpid(static_cast<pid_t>(child.pid), nullptr, WNOHANG);
            } while (r < 0 && errno == EINTR);
            if (r == 0)
                return false;     // still running
            closeFd(child.pidFd); // reaped, or not ours any more (another wait took it)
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
                fds.assign(1, {wake_, POLLIN, 0});
                for (const Child &child : children_) {
                    if (child.pidFd >= 0)
                        fds.push_back({child.pidFd, POLLIN, 0});
                    else
                        fallback = true;
                }
            }
            if (::poll(fds.data(), fds.size(), fallback ? kFallbackPollMs : -1) > 0 &&
                (fds[0].revents & POLLIN)) {
                eventfd_t drained = 0;
                [[maybe_unused]] const int r = ::eventfd_read(wake_, &drained);
            }
        }
    }

    std::mutex mutex_;
    std::vector<Child> children_;
    std::thread thread_;
    const int wake_;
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
