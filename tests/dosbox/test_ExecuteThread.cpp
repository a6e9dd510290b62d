// The owner of the DOSBox waiting thread, on real child processes.
#include "dosbox/ExecuteThread.h"
#include "host/HostTesting.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace process = platform::process;

// Starts Argv as a child and returns its pid; a failed start is only recorded as a test failure
// with the error text, so the test goes on with whatever pid came back.
qint64 Start(const QStringList &Argv)
{
    const process::Started started = process::start(Argv);
    EXPECT_TRUE(started.ok()) << started.errorText.toStdString();
    return started.pid;
}

// Ends and reaps a child that no waiter collected.
void Reap(qint64 Pid)
{
    // The child may still be running (sleep 60), so it is killed first; waitForExit then collects
    // it so none is left behind after the test.
    process::kill(Pid);
    (void)process::waitForExit(Pid);
}

// The child exits by itself with status 3, and the end callback checks that the waiter already
// reports not running and pid 0 when it runs.
TEST(DosBoxWaiter, TheEndRunsOnceFromTheEventLoopAfterTheThreadIsJoined)
{
    TDosBoxWaiter waiter;
    int ends = 0;
    const qint64 pid = Start({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exit 3")});
    waiter.Start(pid, [&] {
        ++ends;
        EXPECT_FALSE(waiter.IsRunning());
        EXPECT_EQ(waiter.Pid(), 0);
    });
    EXPECT_EQ(waiter.Pid(), pid);
    ASSERT_TRUE(RunEventsUntil([&] { return ends > 0; }));
    // One more pass of the event loop after the callback ran, so a second delivery of the same end
    // would show up as ends == 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(process::isRunning(pid));
}

TEST(DosBoxWaiter, DestroyingTheOwnerStopsAndJoinsTheWaitWithoutAnEnd)
{
    const qint64 pid = Start({QStringLiteral("sleep"), QStringLiteral("60")});
    int ends = 0;
    {
        TDosBoxWaiter waiter;
        waiter.Start(pid, [&] { ++ends; });
        EXPECT_TRUE(waiter.IsRunning());
    }
    // An end posted by the thread would be delivered here, so ends == 0 shows that destroying the
    // waiter drops it.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(process::isRunning(pid)); // only the wait ends, not the process
    Reap(pid);
}

TEST(DosBoxWaiter, AnEndHandedOverBeforeAStopReachesNeitherWait)
{
    TDosBoxWaiter waiter;
    int firstEnds = 0;
    int secondEnds = 0;
    const qint64 first = Start({QStringLiteral("true")});
    waiter.Start(first, [&] { ++firstEnds; });
    // The thread sees the end and posts it; the event loop has not run yet.
    const QDeadlineTimer deadline(30000);
    // Spins without running the event loop, capped at 30 s, so the first end stays posted but
    // undelivered when the next wait starts.
    while (waiter.IsRunning() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_FALSE(waiter.IsRunning());
    const qint64 second = Start({QStringLiteral("sleep"), QStringLiteral("60")});
    waiter.Start(second, [&] { ++secondEnds; });
    // Delivers the end posted for the first child after the second wait has started; neither
    // callback may run from it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(firstEnds, 0);
    EXPECT_EQ(secondEnds, 0);
    EXPECT_TRUE(waiter.IsRunning());
    EXPECT_EQ(waiter.Pid(), second);
    // Stop returns with the wait ended and the pid cleared, while the child still runs and is left
    // for Reap.
    waiter.Stop();
    EXPECT_FALSE(waiter.IsRunning());
    EXPECT_EQ(waiter.Pid(), 0);
    Reap(second);
}

} // namespace
