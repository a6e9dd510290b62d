#include "dosbox/ExecuteThread.h"

#include <utility>

TExecuteThread::TExecuteThread(const TProcessInformation &AProcInfo, QObject *parent)
    : QThread(parent), ProcInfo(AProcInfo), Waiter(AProcInfo.dwProcessId)
{}

TExecuteThread::~TExecuteThread()
{
    Stop();
    wait();
    (void)BodyDone.load(std::memory_order_acquire);
}

void TExecuteThread::Stop()
{
    Stopped = true;
    Waiter.cancel();
}

void TExecuteThread::run()
{
    if (Waiter.wait())
        requestInterruption();
    BodyDone.store(true, std::memory_order_release);
}

TDosBoxWaiter::~TDosBoxWaiter()
{
    Stop();
}

void TDosBoxWaiter::Start(qint64 Pid, std::function<void()> AOnEnd)
{
    Stop();
    OnEnd = std::move(AOnEnd);
    Thread = std::make_unique<TExecuteThread>(TProcessInformation{Pid});
    // The end reaches the main thread queued, after the thread has finished, so a main thread
    // that stops the thread and waits for it can never wait for the hand-over in turn.
    connect(
        Thread.get(), &QThread::finished, this, [this, generation = Generation] { Ended(generation); },
        Qt::QueuedConnection);
    Thread->start();
}

void TDosBoxWaiter::Stop()
{
    ++Generation;
    OnEnd = nullptr;
    if (!Thread)
        return;
    Thread->Stop();
    Thread->wait();
    Thread.reset();
}

bool TDosBoxWaiter::IsRunning() const
{
    return Thread && Thread->isRunning();
}

qint64 TDosBoxWaiter::Pid() const
{
    return Thread ? Thread->ProcInfo.dwProcessId : 0;
}

void TDosBoxWaiter::Ended(quint64 AGeneration)
{
    if (AGeneration != Generation || !Thread)
        return;
    ++Generation;
    Thread->wait();
    Thread.reset();
    const std::function<void()> handler = std::exchange(OnEnd, nullptr);
    if (handler)
        handler();
}
