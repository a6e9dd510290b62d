#include "dosbox/ExecuteThread.h"

TExecuteThread::TExecuteThread(const TProcessInformation &AProcInfo, QObject *parent)
    : QThread(parent), ProcInfo(AProcInfo), Waiter(AProcInfo.dwProcessId)
{}

TExecuteThread::~TExecuteThread()
{
    Stop();
    wait();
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
}
