#pragma once
// The thread that waits for the end of the DOSBox process we started.
#include "platform/process.h"

#include <QThread>

#include <atomic>

// What we know of the started process.
struct TProcessInformation
{
    qint64 dwProcessId = 0;
};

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
};
