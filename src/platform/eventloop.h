#pragma once
// Waiting without blocking the thread's event loop: timers, windows, sockets and queued calls
// keep running while the caller waits, and the thread sleeps in between.
#include <QEventLoop>

namespace platform::eventloop {

// Runs the calling thread's events for Ms milliseconds; returns at once when Ms <= 0. Without an
// application there is no event loop to keep alive, and the thread sleeps instead.
void wait(int Ms, QEventLoop::ProcessEventsFlags Flags = QEventLoop::AllEvents);

} // namespace platform::eventloop
