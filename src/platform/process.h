#pragma once
// Processes: start without a shell, wait, shell open. Windows-style command lines are split
// into program and arguments the way Windows splits them; program paths go through hostfs.
#include "platform/fd.h"

#include <QString>
#include <QStringList>

namespace platform::process {

// Splits a command line as Zavex writes it: the program name is quoted (nothing escaped) or runs
// up to the first blank; an argument ends at a blank outside quotes, "" inside quotes is one
// quote and closes them, and backslashes are literal except before a quote, where each pair
// gives one and an odd one left over makes the quote a plain character.
[[nodiscard]] QStringList splitCommandLine(const QString &commandLine);

struct Started
{
    qint64 pid = 0;    // > 0 on success
    int error = 0;     // errno when the start failed
    QString errorText; // strerror(error), the system's own words
    [[nodiscard]] bool ok() const { return pid > 0; }
};

struct StartOptions
{
    QString workingDir;           // empty: the current folder
    bool firstCpuOnly = false;    // pin the process to the first processor
    QStringList extraEnvironment; // "NAME=value" entries added to our environment
};

// Starts argv[0] with the other entries as its arguments, without a shell. A program name with a
// folder goes through hostfs, a bare one is looked up in PATH; both are also tried without a
// ".EXE", ".COM" or ".BAT" extension, and a bare name also in lower case. The child gets no open
// files but the standard three. From its start it is held by its pidfd, and the module's one
// reaper thread reaps it as soon as it ends, keeping its exit code for the waits below, so no
// ended program stays behind as a zombie; the reaper is stopped and joined when the program ends.
[[nodiscard]] Started start(const QStringList &argv, const StartOptions &options = {});
[[nodiscard]] Started startCommandLine(const QString &commandLine, const StartOptions &options = {});

[[nodiscard]] bool isRunning(qint64 pid);
// Blocks the calling thread until the process ends; returns its exit code (128 + the signal when
// a signal ended it, -1 when unknown).
int waitForExit(qint64 pid);
// Waits with the Qt event loop alive (main thread); true when the process ended.
bool waitForExitWithEvents(qint64 pid, int timeoutMs = -1);
// SIGTERM and SIGKILL. Our child gets them through its pidfd: one that has ended gets none, so
// a process that took its pid since cannot get them.
void terminate(qint64 pid);
void kill(qint64 pid);

// Waits for the end of one started process, typically in a worker thread; cancel() may be
// called from any thread and makes a running or later wait() return false.
class ExitWaiter
{
public:
    explicit ExitWaiter(qint64 pid);
    ~ExitWaiter();
    ExitWaiter(const ExitWaiter &) = delete;
    ExitWaiter &operator=(const ExitWaiter &) = delete;

    // True when the process ended (our child is reaped then), false when cancelled.
    [[nodiscard]] bool wait();
    void cancel();
    // The exit code after wait() returned true; 128 + the signal when a signal ended it; -1 unknown.
    [[nodiscard]] int exitCode() const { return exitCode_; }

private:
    qint64 pid_;
    EventSignal ended_; // raised by the reaper
    EventSignal cancel_;
    int exitCode_ = -1;
};

// Hands over a started child that nobody waits for: its exit code is not kept once it ended.
void reapWhenEnded(qint64 pid);

// Opens a document, folder, web address or mailto in the program the desktop has for it
// (xdg-open, no shell). A target with a scheme ("https:", "mailto:") is passed as it is,
// anything else is a path and goes through hostfs. True when the opener started.
bool openWithShell(const QString &target);

} // namespace platform::process
