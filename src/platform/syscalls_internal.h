#pragma once
// System calls as the platform layer's sources make them: tried again when a signal interrupts
// them, and directory streams with one owner. For the sources of src/platform only; nothing
// outside that folder includes this header.
#include "platform/fd.h"
#include "platform/owned.h"

#include <QtGlobal>

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <memory>
#include <poll.h>
#include <sys/types.h>

namespace platform::sys {

// Calls `call` until it fails with something other than EINTR or succeeds: for the calls that
// report failure with -1 and errno and may simply be made again.
template <typename Call> auto retrying(Call &&call) -> decltype(call())
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// read(2): the bytes read, 0 at the end, -1 on error.
[[nodiscard]] ssize_t read(int fd, void *buffer, std::size_t size);
// write(2): the bytes written (perhaps fewer than size), -1 on error.
[[nodiscard]] ssize_t write(int fd, const void *data, std::size_t size);
// All size bytes, or false with errno set (EIO when the file took no more).
[[nodiscard]] bool writeAll(int fd, const char *data, qint64 size);
// waitpid(2).
pid_t waitpid(pid_t pid, int *status, int options);
// poll(2) that waits out the whole time-out (< 0: without limit) however often a signal comes:
// the number of ready descriptors, 0 when the time ran out, -1 on error.
[[nodiscard]] int poll(pollfd *fds, nfds_t count, int timeoutMs);
// open(2) and openat(2), taken by an owner.
[[nodiscard]] UniqueFd open(const char *path, int flags, mode_t mode = 0);
[[nodiscard]] UniqueFd openat(int folderFd, const char *path, int flags, mode_t mode = 0);

// A directory stream (readdir) over an open folder, closed by closedir(3) with its descriptor.
using DirStream = Owned<DIR, ::closedir>;
// The stream of the folder fd, which it owns from now on; empty (fd closed) when it fails.
[[nodiscard]] DirStream openDirStream(UniqueFd fd);

} // namespace platform::sys
