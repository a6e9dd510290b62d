#include "host/DirectorySpy.h"

#include "platform/hostfs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <mutex>

namespace {

constexpr int WaitSliceMs = 1000;

// Watch threads whose body runs, so that the program can let them end before it exits.
std::mutex liveLock;
std::condition_variable liveChanged;
int liveThreads = 0;

unsigned NotifyFilter(TJvDirMasks Mask)
{
    using namespace platform::dirwatch;
    static const unsigned Filters[] = {FILE_NOTIFY_CHANGE_FILE_NAME,  FILE_NOTIFY_CHANGE_DIR_NAME,
                                       FILE_NOTIFY_CHANGE_ATTRIBUTES, FILE_NOTIFY_CHANGE_SIZE,
                                       FILE_NOTIFY_CHANGE_LAST_WRITE, FILE_NOTIFY_CHANGE_SECURITY};
    unsigned filter = 0;
    for (int m = dmFileNameChange; m <= dmSecurityChange; ++m) {
        if (Mask.Contains(static_cast<TJvDirMask>(m)))
            filter |= Filters[m];
    }
    return filter;
}

} // namespace

// ---- TJvDirectoryThread --------------------------------------------------------------------

void TJvDirectoryThread::Suspend()
{
    const QMutexLocker locker(&lock_);
    suspended_ = true;
    if (notification_)
        notification_->wake();
}

void TJvDirectoryThread::Resume()
{
    if (!isRunning() && !isFinished()) {
        start();
        return;
    }
    const QMutexLocker locker(&lock_);
    suspended_ = false;
    resumed_.wakeAll();
}

bool TJvDirectoryThread::Suspended() const
{
    const QMutexLocker locker(&lock_);
    return suspended_ || (!isRunning() && !isFinished());
}

void TJvDirectoryThread::SetFreeOnTerminate()
{
    if (!isRunning() && !isFinished()) {
        deleteLater();
        return;
    }
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (isFinished())
        deleteLater();
}

void TJvDirectoryThread::Terminate()
{
    requestInterruption();
    const QMutexLocker locker(&lock_);
    terminated_ = true;
    suspended_ = false;
    resumed_.wakeAll();
    if (notification_)
        notification_->wake();
}

bool TJvDirectoryThread::WaitForAll(int TimeoutMs)
{
    std::unique_lock<std::mutex> locker(liveLock);
    return liveChanged.wait_for(locker, std::chrono::milliseconds(TimeoutMs),
                                [] { return liveThreads == 0; });
}

void TJvDirectoryThread::run()
{
    {
        const std::lock_guard<std::mutex> locker(liveLock);
        ++liveThreads;
    }
    try {
        Execute();
    } catch (...) {
        // Ends the watching without a message; nothing reads it.
        FatalException = std::current_exception();
    }
    const std::lock_guard<std::mutex> locker(liveLock);
    --liveThreads;
    liveChanged.notify_all();
}

// False once the thread is to end.
bool TJvDirectoryThread::WaitWhileSuspended()
{
    QMutexLocker locker(&lock_);
    while (suspended_ && !terminated_)
        resumed_.wait(&lock_);
    return !terminated_;
}

void TJvDirectoryThread::Execute()
{
    if (FDir.isEmpty() || !platform::hostfs::directoryExists(FDir))
        return;
    platform::dirwatch::ChangeNotification notification;
    if (!notification.open(FDir, FRecu, NotifyFilter(FMask)))
        throw EJvDirectoryError(notification.errorText());
    {
        const QMutexLocker locker(&lock_);
        if (terminated_)
            return;
        notification_ = &notification;
    }
    while (WaitWhileSuspended()) {
        const platform::dirwatch::WaitResult result = notification.wait(WaitSliceMs);
        if (result == platform::dirwatch::WaitResult::Failed) {
            const QMutexLocker locker(&lock_);
            notification_ = nullptr;
            throw EJvDirectoryError(notification.errorText());
        }
        if (result == platform::dirwatch::WaitResult::Signalled && !isInterruptionRequested())
            emit Draw();
    }
    const QMutexLocker locker(&lock_);
    notification_ = nullptr;
}

// ---- TJvDirectorySpy -----------------------------------------------------------------------

TJvDirectorySpy::TJvDirectorySpy(QObject *AOwner)
    : QObject(AOwner),
      FMask({dmFileNameChange, dmDirnameChange, dmAttributesChange, dmSizeChange, dmLastWriteChange}),
      FDir(QStringLiteral("c:\\"))
{
    NewThread();
}

// A suspended thread with the current settings, handing its changes to DoChange.
void TJvDirectorySpy::NewThread()
{
    FThread = new TJvDirectoryThread;
    FThread->FMask = FMask;
    FThread->FDir = FDir;
    FThread->FRecu = FRecursive;
    connect(FThread, &TJvDirectoryThread::Draw, this, &TJvDirectorySpy::DoChange,
            Qt::BlockingQueuedConnection);
}

TJvDirectorySpy::~TJvDirectorySpy()
{
    ReleaseThread();
}

// Lets the current thread go: it stops raising OnChange, ends within one wait slice (at once
// when it waits) and frees itself. Nobody waits for it.
void TJvDirectorySpy::ReleaseThread()
{
    if (!FThread)
        return;
    FThread->disconnect(this);
    FThread->SetFreeOnTerminate();
    FThread->Terminate();
    FThread = nullptr;
}

void TJvDirectorySpy::RestartThread()
{
    ReleaseThread();
    NewThread();
    FThread->setObjectName(QStringLiteral("TJvDirectorySpy") + FDir);
    if (!FDir.isEmpty())
        FThread->Resume();
}

void TJvDirectorySpy::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TJvDirectorySpy::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    if (Value)
        FThread->Resume();
    else
        FThread->Suspend();
}

void TJvDirectorySpy::SetDirectory(const QString &Value)
{
    if (Value == FDir)
        return;
    FDir = Value;
    RestartThread();
}

void TJvDirectorySpy::SetMask(TJvDirMasks Value)
{
    if (Value == FMask)
        return;
    FMask = Value;
    RestartThread();
}

void TJvDirectorySpy::SetRecursive(bool Value)
{
    if (Value == FRecursive)
        return;
    FRecursive = Value;
    RestartThread();
}
