// Stack traces recorded at throw time.
#include "platform/stacktrace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using namespace platform::stacktrace;

class Tracking : public ::testing::Test
{
protected:
    void SetUp() override { setTracking(true); }
    void TearDown() override { setTracking(false); }
};

[[gnu::noinline]] void ThrowRangeErrorForTrace(int depth)
{
    if (depth > 0)
        ThrowRangeErrorForTrace(depth - 1);
    throw std::range_error("outside");
}

[[gnu::noinline]] void CallThrowerForTrace()
{
    ThrowRangeErrorForTrace(2);
}

bool containsFunction(const QList<Frame> &frames, const char *name)
{
    for (const Frame &f : frames)
        if (f.function.contains(QLatin1String(name)))
            return true;
    return false;
}

TEST_F(Tracking, TraceOfTheThrownObjectNamesTheThrowingRoutinesInnermostFirst)
{
    try {
        CallThrowerForTrace();
        FAIL();
    } catch (const std::exception &e) {
        const std::optional<Trace> trace = traceOf(dynamic_cast<const void *>(&e));
        ASSERT_TRUE(trace.has_value());
        const QList<Frame> frames = platform::stacktrace::frames(*trace);
        ASSERT_GE(frames.size(), 5);
        EXPECT_TRUE(
            frames[0].function.startsWith(QLatin1String("(anonymous namespace)::ThrowRangeErrorForTrace")))
            << frames[0].function.toStdString();
        EXPECT_TRUE(containsFunction(frames, "CallThrowerForTrace"));
        EXPECT_GT(frames[0].offset, 0u);
        EXPECT_EQ(frames[0].file, QStringLiteral("test_stacktrace.cpp"));
        EXPECT_GT(frames[0].line, 0);
        EXPECT_NE(trace->throwAddress, 0u);
        EXPECT_LE(qAbs(trace->taken.secsTo(QDateTime::currentDateTime())), 60);

        const QStringList lines = formatFrames(frames);
        EXPECT_TRUE(lines[0].contains(QStringLiteral(" + $"))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("\"test_stacktrace.cpp\" + ")))
            << lines[0].toStdString();
    }
}

TEST_F(Tracking, RethrowKeepsTheTraceOfTheOriginalThrow)
{
    try {
        try {
            CallThrowerForTrace();
        } catch (...) {
            throw;
        }
    } catch (const std::exception &e) {
        const std::optional<Trace> trace = traceOf(dynamic_cast<const void *>(&e));
        ASSERT_TRUE(trace.has_value());
        EXPECT_TRUE(containsFunction(platform::stacktrace::frames(*trace), "ThrowRangeErrorForTrace"));
    }
}

TEST_F(Tracking, EachObjectKeepsItsOwnTraceAndNullptrMeansTheLastThrow)
{
    std::exception_ptr first;
    try {
        CallThrowerForTrace();
    } catch (...) {
        first = std::current_exception();
    }
    try {
        throw std::logic_error("second");
    } catch (const std::exception &second) {
        const std::optional<Trace> last = traceOf(nullptr);
        const std::optional<Trace> own = traceOf(dynamic_cast<const void *>(&second));
        ASSERT_TRUE(last && own);
        EXPECT_EQ(last->throwAddress, own->throwAddress);
    }
    try {
        std::rethrow_exception(first);
    } catch (const std::exception &e) {
        const std::optional<Trace> trace = traceOf(dynamic_cast<const void *>(&e));
        ASSERT_TRUE(trace.has_value());
        EXPECT_TRUE(containsFunction(platform::stacktrace::frames(*trace), "CallThrowerForTrace"));
    }
}

TEST_F(Tracking, ThrowsOfAnotherThreadAreNotSeenHere)
{
    std::thread([] {
        try {
            throw std::runtime_error("elsewhere");
        } catch (const std::exception &) {
        }
    }).join();
    std::runtime_error notThrown("never thrown");
    EXPECT_FALSE(traceOf(&notThrown).has_value());
}

TEST(Untracked, NoTraceIsRecordedWhileTrackingIsOff)
{
    ASSERT_FALSE(isTracking());
    try {
        throw std::runtime_error("untracked");
    } catch (const std::exception &e) {
        EXPECT_FALSE(traceOf(dynamic_cast<const void *>(&e)).has_value());
    }
}

} // namespace
