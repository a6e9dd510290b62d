/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of onSignal on the Qt event loop: the handler writes
 * the signal number as one byte into a pipe, and a socket notifier on the reading end runs take(),
 * which hands each byte to onSignal. While one EndSignals holds the pipe, another does nothing.
 */
#include "platform/endsignals.h"

#include "platform/syscalls_internal.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform::endsignals {
namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end while an EndSignals lives, else -1: all the handler reads.
std::atomic<int> WriteFd{-1};

extern "C" void noteSignal(int Signal) noexcept
{
    // The interrupted code may read errno right after the handler returns, and write can change
    // it.
    const int saved = errno;
    const int fd = WriteFd.load(std::memory_order_relaxed);
    const auto byte = static_cast<unsigned char>(Signal);
    if (fd >= 0)
        (void)!::write(fd, &byte, 1); // a full pipe already holds a request to end
    errno = saved;
}

void handleSignals(void (*Handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = Handler;
    ::sigemptyset(&action.sa_mask);
    // Calls interrupted by these signals restart instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : Signals)
        (void)::sigaction(signal, &action, nullptr);
}

} // namespace

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    int fds[2];
    if (WriteFd.load() >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readFd_.reset(fds[0]);
    writeFd_.reset(fds[1]);
    WriteFd.store(writeFd_.get());
    notifier_ = new QSocketNotifier(readFd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::take);
    handleSignals(noteSignal);
}

EndSignals::~EndSignals()
{
    if (!readFd_)
        return;
    handleSignals(SIG_DFL);
    WriteFd.store(-1);
    delete notifier_; // before its descriptor closes
}

void EndSignals::take()
{
    unsigned char received[64];
    for (;;) {
        const ssize_t n = sys::read(readFd_.get(), received, sizeof received);
        // The pipe does not block, so an empty pipe ends the loop.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            if (onSignal)
                onSignal(received[i]);
        }
    }
}

} // namespace platform::endsignals
