// Descriptor owners and the system calls that ride out signals.
#include "platform/fd.h"
#include "platform/syscalls_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using platform::EventSignal;
using platform::UniqueFd;
namespace sys = platform::sys;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(UniqueFd, ClosesWhatItHoldsOnceAndGivesItUpOnMove)
{
    int raw = -1;
    {
        UniqueFd a = sys::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(a.valid());
        raw = a.get();
        UniqueFd b = std::move(a);
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(b.get(), raw);
        a = std::move(b); // back again: still open
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    UniqueFd c = sys::open("/dev/null", O_RDONLY | O_CLOEXEC);
    raw = c.get();
    const int kept = c.release();
    c.reset();
    EXPECT_TRUE(isOpen(kept)); // released: no longer the owner's to close
    UniqueFd d(kept);
    EXPECT_EQ(d.close(), 0);
    EXPECT_FALSE(isOpen(raw));
    EXPECT_EQ(d.close(), 0); // holds nothing: closes nothing
}

TEST(EventSignal, RaisedFromAnotherThreadUntilCleared)
{
    const EventSignal signal;
    ASSERT_TRUE(signal.valid());
    EXPECT_FALSE(signal.clear());
    std::thread([&] {
        signal.raise();
        signal.raise();
    }).join();
    pollfd p{signal.fd(), POLLIN, 0};
    EXPECT_EQ(sys::poll(&p, 1, 0), 1);
    EXPECT_TRUE(signal.clear());
    EXPECT_EQ(sys::poll(&p, 1, 0), 0);
    EXPECT_FALSE(signal.clear());
}

// A handler installed without SA_RESTART makes a blocked poll(2) fail with EINTR; the wrapper
// waits on until the signal it waits for comes.
TEST(SysCalls, APollIsNotEndedByAnInterruptingSignal)
{
    static std::atomic<int> handled{0};
    struct sigaction action = {};
    action.sa_handler = [](int) { handled.fetch_add(1); };
    struct sigaction saved = {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
    handled = 0;

    const EventSignal wake;
    const pthread_t waiter = ::pthread_self();
    std::thread interrupter([&] {
        // Some of these land while the poll below is blocked; the wake comes only after them.
        for (int i = 0; i < 200 && handled.load() < 20; ++i) {
            ::pthread_kill(waiter, SIGUSR1);
            std::this_thread::yield();
        }
        wake.raise();
    });
    pollfd p{wake.fd(), POLLIN, 0};
    const int ready = sys::poll(&p, 1, -1);
    interrupter.join();
    ::sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(wake.clear());
}
