#pragma once
// Processes: start without a shell, wait, shell open. Windows-style command lines are split
// into program and arguments the way Windows splits them; program paths go through hostfs.
#include <QString>
#include <QStringList>

namespace platform::process {

// Splits a Windows command line: the program name by CreateProcess's rules (quoted, or up to
// the first blank), the arguments by CommandLineToArgvW's rules (quotes, backslashes).
[[nodiscard]] QStringList splitCommandLine(const QString &commandLine);

struct Started {
    qint64 pid = 0;     // > 0 on success
    int error = 0;      // errno when the start failed
    QString errorText;  // strerror(error), the system's own words
    [[nodiscard]] bool ok() const { return pid > 0; }
};

struct StartOptions {
    QString workingDir;          // empty: the current folder
    bool firstCpuOnly = false;   // pin the process to the first processor
    QStringList extraEnvironment; // "NAME=value" entries added to our environment
};

// Starts argv[0] with the other entries as its arguments, without a shell. The child is reaped
// by waitForExit() or isRunning(); nothing else waits for it.
[[nodiscard]] Started start(const QStringList &argv, const StartOptions &options = {});
[[nodiscard]] Started startCommandLine(const QString &commandLine, const StartOptions &options = {});

[[nodiscard]] bool isRunning(qint64 pid);
// Blocks the calling thread until the process ends; returns its exit code (-1 when unknown).
int waitForExit(qint64 pid);
// Waits with the Qt event loop alive (main thread); true when the process ended.
bool waitForExitWithEvents(qint64 pid, int timeoutMs = -1);
void terminate(qint64 pid); // SIGTERM
void kill(qint64 pid);      // SIGKILL

// ShellExecute of a document, folder, web address or mailto: xdg-open, no shell. True when the
// opener started.
bool openWithShell(const QString &target);

} // namespace platform::process
