#pragma once
// The thread that waits for the end of the DOSBox process we started, and its one owner.
#include "platform/process.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// What we know of the started process.
struct TProcessInformation
{
    qint64 dwProcessId = 0;
};

// Waits for the process; finishes when it ended (marking itself interrupted then) or when stopped.
// A TDosBoxWaiter owns it.
class TExecuteThread : public QThread
{
    Q_OBJECT
public:
    explicit TExecuteThread(const TProcessInformation &AProcInfo, QObject *parent = nullptr);
    ~TExecuteThread() override;

    // Ends the wait without the process having ended; the thread then finishes without reporting
    // an end. Safe from any thread.
    void Stop();
    // True when the thread finished because it was stopped, not because the process ended.
    [[nodiscard]] bool WasStopped() const { return Stopped; }

    const TProcessInformation ProcInfo;

protected:
    void run() override; // waits for the process; marks itself interrupted when it ended

private:
    platform::process::ExitWaiter Waiter;
    std::atomic<bool> Stopped{false};
    // Set last by run(). QThread::wait() synchronizes inside Qt, where the race checker cannot
    // see it; reading this after the wait makes the body's work visibly come before the
    // destruction of what it used.
    std::atomic<bool> BodyDone{false};
};

// The one owner of the waiting thread. It starts the thread, hands the process's end to the main
// thread, and stops and joins the thread when asked, before it waits for another process and
// when it is destroyed. It lives in the main thread.
class TDosBoxWaiter : public QObject
{
    Q_OBJECT
public:
    TDosBoxWaiter() = default;
    ~TDosBoxWaiter() override;

    // Waits for Pid in a new thread, after stopping any earlier wait. OnEnd runs once, from the
    // main thread's event loop, when the process has ended and the thread has been joined; it
    // does not run for a wait that was stopped.
    void Start(qint64 Pid, std::function<void()> OnEnd);
    // Stops waiting and joins the thread; its end handler is dropped.
    void Stop();
    // True while a started wait has neither seen the end nor been stopped.
    [[nodiscard]] bool IsRunning() const;
    // The process waited for, until its end has been handled or the wait stopped; else 0.
    [[nodiscard]] qint64 Pid() const;

private:
    void Ended(quint64 Generation);

    std::unique_ptr<TExecuteThread> Thread;
    std::function<void()> OnEnd;
    // Counts starts and stops, so that an end handed over before a stop finds nothing to end.
    quint64 Generation = 0;
};
