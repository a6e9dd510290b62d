#include "platform/fd.h"

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace platform {

int UniqueFd::release() noexcept
{
    return std::exchange(fd_, -1);
}

void UniqueFd::reset(int fd) noexcept
{
    const int old = std::exchange(fd_, fd < 0 ? -1 : fd);
    // Not retried on EINTR: on Linux the descriptor is released even then.
    if (old >= 0 && old != fd_)
        (void)::close(old);
}

int UniqueFd::close() noexcept
{
    const int fd = release();
    return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

EventSignal::EventSignal() noexcept : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!fd_.valid())
        error_ = errno;
}

void EventSignal::raise() const noexcept
{
    // Fails only when the counter would overflow, and then the signal is raised already.
    if (fd_.valid())
        (void)::eventfd_write(fd_.get(), 1);
}

bool EventSignal::clear() const noexcept
{
    eventfd_t count = 0;
    return fd_.valid() && ::eventfd_read(fd_.get(), &count) == 0 && count > 0;
}

} // namespace platform
