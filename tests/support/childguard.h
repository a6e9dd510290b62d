#pragma once
// Children that a test starts (the program under test, Xvfb, the window manager) end with the
// test program, even when it crashes or is killed by a time-out, so that no stray process keeps
// the test runner's output open.
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

inline void endWithParent(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
