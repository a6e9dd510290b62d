/*
 * Checks that platform::clock::TestClock takes over now() and steadyMs() while it lives, moves
 * both by the same amount only when advance is called, and hands back the real clocks once it is
 * destroyed.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

namespace clock = platform::clock;

TEST(Clock, ATestClockStandsInUntilItIsGoneAndMovesOnlyWhenAdvanced)
{
    const QDateTime start(QDate(2016, 12, 1), QTime(8, 30));
    {
        clock::TestClock test(start);
        EXPECT_EQ(clock::now(), start);
        const qint64 before = clock::steadyMs();
        // 30000 ms is 30 s, so now() must move by addSecs(30).
        test.advance(30000);
        EXPECT_EQ(clock::now(), start.addSecs(30));
        EXPECT_EQ(clock::steadyMs() - before, 30000);
    }
    // Checks that real time is more than five years after the test date.
    EXPECT_GT(clock::now(), start.addYears(5)); // the real clock again
    const qint64 a = clock::steadyMs();
    EXPECT_GE(clock::steadyMs(), a);
}

} // namespace
