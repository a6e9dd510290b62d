// Waiting through the event loop: what is queued, timed or posted runs while the caller waits.
#include "platform/eventloop.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace eventloop = platform::eventloop;

namespace {

TEST(EventLoopWait, TimersRunWhileTheCallerWaitsItsFullTime)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    eventloop::wait(60);
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_GE(ticks, 1);
}

TEST(EventLoopWait, NothingRunsForNoTime)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    eventloop::wait(0);
    eventloop::wait(-1);
    EXPECT_FALSE(ran);
    eventloop::wait(1);
    EXPECT_TRUE(ran);
}

} // namespace
