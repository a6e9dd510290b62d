#pragma once
// What the process sources (src/platform/process*.cpp) share, and theirs alone: a process's
// pidfd, the one place that reaps a child and keeps its exit code, and how often a look is
// repeated where the system has no pidfds.
#include "platform/fd.h"

#include <QtGlobal>

namespace platform::process::detail {

// Without pidfd support a wait, and the reaper, look at a process again this often.
inline constexpr int kFallbackPollMs = 100;

// The process's pidfd; none where the system has none or the process is gone.
[[nodiscard]] UniqueFd openPidFd(qint64 pid);

enum class State { Running, Ended, Unknown };

// Reaps our child when it has ended and keeps its exit code for every later question; this is
// the one waitpid of the program. Unknown: not our child (another program's process).
[[nodiscard]] State reap(qint64 pid, int *code);

// Drops a kept exit code: a new child may have the pid of one reaped earlier, and a child that
// nobody waits for needs none.
void forgetEnded(qint64 pid);

} // namespace platform::process::detail
