#include "support/helperprogram.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

// Without a pidfd, a wait looks at the child again this often.
constexpr int kLookMs = 10;
constexpr int kReadChunk = 4096;

// -1 for a deadline that never comes, as poll(2) takes it.
int remainingMs(const QDeadlineTimer &deadline)
{
    return deadline.isForever() ? -1 : static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

// Waits for POLLIN on fd (or, when fd is -1, just for the time); true when it is readable.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r = 0;
    do
        r = ::poll(&p, fd < 0 ? 0 : 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

class SpawnActions
{
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

} // namespace

bool HelperProgram::start(const QString &program, const QStringList &args, Output output, bool discardErrors)
{
    stop();
    int pipeFds[2] = {-1, -1};
    if (output == Output::Capture && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    SpawnActions actions;
    if (output == Output::Capture)
        posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
    else if (output == Output::Discard)
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (discardErrors)
        posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // setpriv gives the child its parent-death signal, then becomes the program (same pid).
    std::vector<QByteArray> argv{"setpriv", "--pdeathsig", "KILL", "--", QFile::encodeName(program)};
    for (const QString &arg : args)
        argv.push_back(arg.toLocal8Bit());
    std::vector<char *> pointers;
    for (QByteArray &arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    pid_t pid = 0;
    const int error = posix_spawnp(&pid, pointers[0], actions.get(), nullptr, pointers.data(), environ);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    if (error != 0) {
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        return false;
    }
    pid_ = pid;
    output_ = pipeFds[0];
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    exitCode_ = -1;
    buffer_.clear();
    return true;
}

bool HelperProgram::isRunning()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t r = 0;
    do
        r = ::waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return true;
    if (r > 0)
        exitCode_ = WIFEXITED(status)     ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                          : -1;
    pid_ = 0;
    if (pidFd_ >= 0)
        ::close(pidFd_);
    pidFd_ = -1;
    return false;
}

bool HelperProgram::waitForEnd(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (isRunning()) {
        if (deadline.hasExpired())
            return false;
        const int left = remainingMs(deadline);
        waitReadable(pidFd_, pidFd_ >= 0 || (left >= 0 && left < kLookMs) ? left : kLookMs);
    }
    return true;
}

bool HelperProgram::readSome(int timeoutMs)
{
    if (output_ < 0)
        return false;
    if (!waitReadable(output_, timeoutMs))
        return true;
    char chunk[kReadChunk];
    ssize_t n = 0;
    do
        n = ::read(output_, chunk, sizeof chunk);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        closeOutput();
        return false;
    }
    buffer_.append(chunk, n);
    return true;
}

QByteArray HelperProgram::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!buffer_.contains('\n') && !deadline.hasExpired() && readSome(remainingMs(deadline))) {
    }
    const qsizetype end = buffer_.indexOf('\n');
    const QByteArray line = end < 0 ? buffer_ : buffer_.left(end + 1);
    buffer_.remove(0, line.size());
    return line;
}

QByteArray HelperProgram::readAll(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && readSome(remainingMs(deadline))) {
    }
    return std::exchange(buffer_, QByteArray());
}

void HelperProgram::closeOutput()
{
    if (output_ >= 0)
        ::close(output_);
    output_ = -1;
}

void HelperProgram::stop(int graceMs)
{
    if (isRunning()) {
        ::kill(pid_, SIGTERM);
        if (!waitForEnd(graceMs)) {
            ::kill(pid_, SIGKILL);
            waitForEnd(-1); // a killed child always ends
        }
    }
    closeOutput();
}

int HelperProgram::run(const QString &program, const QStringList &args, int timeoutMs)
{
    HelperProgram child;
    if (!child.start(program, args))
        return -1;
    if (!child.waitForEnd(timeoutMs)) {
        child.stop(0);
        return -1;
    }
    return child.exitCode();
}
