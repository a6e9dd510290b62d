#pragma once
// Waiting in tests of main-thread code: the event loop runs while a condition is awaited.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

// Runs the event loop until the condition holds; false when it did not within the bound.
inline bool RunEventsUntil(const std::function<bool()> &condition, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    QTimer tick; // wakes the loop now and then to look at the condition
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
