#include "platform/syscalls_internal.h"

#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::sys {

ssize_t read(int fd, void *buffer, std::size_t size)
{
    return retrying([&] { return ::read(fd, buffer, size); });
}

ssize_t write(int fd, const void *data, std::size_t size)
{
    return retrying([&] { return ::write(fd, data, size); });
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, static_cast<std::size_t>(size));
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

pid_t waitpid(pid_t pid, int *status, int options)
{
    return retrying([&] { return ::waitpid(pid, status, options); });
}

int poll(pollfd *fds, nfds_t count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int wait = timeoutMs;
    for (;;) {
        const int ready = ::poll(fds, count, wait);
        if (ready >= 0 || errno != EINTR)
            return ready;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
}

UniqueFd open(const char *path, int flags, mode_t mode)
{
    return UniqueFd(retrying([&] { return ::open(path, flags, mode); }));
}

UniqueFd openat(int folderFd, const char *path, int flags, mode_t mode)
{
    return UniqueFd(retrying([&] { return ::openat(folderFd, path, flags, mode); }));
}

DirStream openDirStream(UniqueFd fd)
{
    if (!fd.valid())
        return {};
    DIR *dir = ::fdopendir(fd.get());
    if (dir)
        (void)fd.release(); // closedir() closes it now
    return DirStream(dir);
}

} // namespace platform::sys
