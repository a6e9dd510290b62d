#pragma once
// The clock that time stamps, time-outs and estimates read. Tests replace it with one they
// move by hand (TestClock), so nothing has to wait for real time to pass.
#include <QDateTime>

#include <functional>

namespace platform::clock {

// The wall clock, local time.
[[nodiscard]] QDateTime now();
// Milliseconds of a steady clock that never goes back.
[[nodiscard]] qint64 steadyMs();

// While alive, now() and steadyMs() read this clock instead; advance() moves both. Main thread.
class TestClock
{
public:
    explicit TestClock(const QDateTime &Start);
    ~TestClock();
    TestClock(const TestClock &) = delete;
    TestClock &operator=(const TestClock &) = delete;

    void advance(qint64 Ms);
    [[nodiscard]] QDateTime now() const { return start_.addMSecs(elapsed_); }
    [[nodiscard]] qint64 steadyMs() const { return elapsed_; }

private:
    QDateTime start_;
    qint64 elapsed_ = 0;
};

} // namespace platform::clock
