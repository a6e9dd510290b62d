#pragma once
// What the process sources share: the table of the children this process started, held by their
// pidfds, and the one thread that reaps them. For src/platform/process*.cpp only.
#include "platform/fd.h"

#include <QtGlobal>

namespace platform::process::detail {

// Where the system has no pidfds, the reaper looks at what it waits for this often.
inline constexpr int kFallbackPollMs = 100;

// A pidfd of the process; none where the system has none or the process is gone.
[[nodiscard]] UniqueFd openPidFd(qint64 pid);

// Takes a child that start() just made: from now on the reaper holds its pidfd and reaps it as
// soon as it ends, keeping its exit code for whoever asks (a pid reused by it is forgotten).
void adopt(qint64 pid);
// The child's end code need not be kept once it ended: nobody will ask.
void forgetWhenEnded(qint64 pid);

enum class State { Running, Ended, NotOurs };
// Our child running (it may have just ended and not yet been reaped) or reaped with its exit
// code, or a process we did not start (or one whose end was forgotten).
[[nodiscard]] State stateOf(qint64 pid, int *code);
// Whether the process is alive; for our child, a process that ended is not, reaped or not.
[[nodiscard]] bool alive(qint64 pid);
// Sends a signal; to our child through its pidfd, so that a reaped child's pid, which another
// process may have by now, gets nothing.
void sendSignal(qint64 pid, int signal);

// Raises `ended` when the process ends (at once when it has): for our child once it is reaped,
// for another process once it is gone. The signal must outlive the watch: unwatch() first.
void watch(qint64 pid, const EventSignal *ended);
void unwatch(const EventSignal *ended);

} // namespace platform::process::detail
