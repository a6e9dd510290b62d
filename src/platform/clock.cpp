#include "platform/clock.h"

#include <QDeadlineTimer>

#include <atomic>

namespace platform::clock {

namespace {

std::atomic<const TestClock *> replacement{nullptr};

} // namespace

QDateTime now()
{
    const TestClock *test = replacement.load();
    return test ? test->now() : QDateTime::currentDateTime();
}

qint64 steadyMs()
{
    const TestClock *test = replacement.load();
    return test ? test->steadyMs() : QDeadlineTimer::current().deadline();
}

TestClock::TestClock(const QDateTime &Start) : start_(Start)
{
    replacement.store(this);
}

TestClock::~TestClock()
{
    replacement.store(nullptr);
}

void TestClock::advance(qint64 Ms)
{
    elapsed_ += Ms;
}

} // namespace platform::clock
