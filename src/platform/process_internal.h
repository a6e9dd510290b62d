#pragma once
// What the process sources (src/platform/process*.cpp) share, and theirs alone: the table of the
// children this process started, each held by its pidfd, and the one thread that reaps them.
#include "platform/fd.h"

#include <QtGlobal>

namespace platform::process::detail {

// Takes a child that start() just made: from now on the reaper holds its pidfd and reaps it as
// soon as it ends, keeping its exit code for whoever asks (a reaped child whose pid this one
// reuses is forgotten).
void adopt(qint64 pid);
// Nobody will ask for the child's exit code: the reaper drops it once the child has ended.
void forgetWhenEnded(qint64 pid);

enum class State { Running, Ended, NotOurs };
// Our child running (it may have just ended and not been reaped yet) or reaped with its exit
// code, or a process we did not start (or one whose end was forgotten).
[[nodiscard]] State stateOf(qint64 pid, int *code);
// Whether the process is alive; our child that has ended is not, reaped or not.
[[nodiscard]] bool alive(qint64 pid);
// Sends a signal; to our child through its pidfd, so that a reaped child's pid, which another
// process may have by now, gets nothing.
void sendSignal(qint64 pid, int signal);

// Raises `ended` when the process ends (at once when it has): our child once it is reaped,
// another process once it is gone; also when the reaper stops at the program's end. The signal
// must outlive the watch: unwatch() it first.
void watch(qint64 pid, const EventSignal *ended);
void unwatch(const EventSignal *ended);

} // namespace platform::process::detail
