#include "host/DirectorySpy.h"

#include "platform/hostfs.h"

#include <QScopeGuard>

namespace {

// Past this many names nobody took, a listing of the folder is cheaper than the names.
constexpr qsizetype MaxKeptNames = 100000;

} // namespace

// ---- TJvDirectoryThread --------------------------------------------------------------------

TJvDirectoryThread::~TJvDirectoryThread()
{
    Stop();
}

void TJvDirectoryThread::Suspend()
{
    const std::lock_guard locker(lock_);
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
    const std::lock_guard locker(lock_);
    suspended_ = false;
    resumed_.notify_all();
}

std::exception_ptr TJvDirectoryThread::FatalException() const
{
    const std::lock_guard locker(lock_);
    return fatal_;
}

bool TJvDirectoryThread::Suspended() const
{
    const std::lock_guard locker(lock_);
    return suspended_ || (!isRunning() && !isFinished());
}

void TJvDirectoryThread::Terminate()
{
    requestInterruption();
    const std::lock_guard locker(lock_);
    terminated_ = true;
    suspended_ = false;
    resumed_.notify_all();
    if (notification_)
        notification_->wake();
}

void TJvDirectoryThread::Stop()
{
    Terminate();
    wait();
    // Pairs with the body's last step under the lock: QThread::wait() synchronizes inside Qt,
    // out of the race checker's sight, so what the body did is ordered before our teardown here.
    const std::lock_guard locker(lock_);
}

TJvDirChanges TJvDirectoryThread::TakeChanges()
{
    const std::lock_guard locker(lock_);
    TJvDirChanges taken = std::exchange(changes_, {});
    changes_.HostDir = taken.HostDir;
    return taken;
}

bool TJvDirectoryThread::Delivered()
{
    const std::lock_guard locker(lock_);
    // While a Draw is on its way the body only waits for a wake-up and leaves the notification
    // alone: what the system kept meanwhile is read here, without a round trip through the body.
    if (posted_ && notification_ && !suspended_ && !terminated_ &&
        notification_->check() == platform::dirwatch::WaitResult::Signalled) {
        Keep(notification_->takeChanges(), notification_->hostDir());
        return true;
    }
    posted_ = false;
    if (parked_ && notification_)
        notification_->wake(); // to watch again
    parked_ = false;
    return false;
}

// While a Draw is on its way, what the system signals is the main thread's to read: the body
// waits until Delivered() hands the watch back.
bool TJvDirectoryThread::ParkWhilePosted()
{
    const std::lock_guard locker(lock_);
    parked_ = posted_;
    return parked_;
}

// Adds what a wait saw to what the spy has not taken yet, and lets the spy know unless a Draw
// is on its way already.
void TJvDirectoryThread::Report(const platform::dirwatch::Changes &Changes, const QString &HostDir)
{
    {
        const std::lock_guard locker(lock_);
        Keep(Changes, HostDir);
        if (posted_ || terminated_)
            return;
        posted_ = true;
    }
    emit Draw();
}

void TJvDirectoryThread::Keep(const platform::dirwatch::Changes &Changes, const QString &HostDir)
{
    if (changes_.Finished.isEmpty()) {
        changes_.Finished = Changes.Finished;
    } else { // the handler did not take the last ones
        const QSet<QString> kept(changes_.Finished.cbegin(), changes_.Finished.cend());
        for (const QString &name : Changes.Finished) {
            if (!kept.contains(name))
                changes_.Finished.append(name);
        }
    }
    changes_.Relist = changes_.Relist || Changes.Relist;
    if (changes_.Finished.size() > MaxKeptNames) {
        changes_.Finished.clear();
        changes_.Relist = true;
    }
    changes_.HostDir = HostDir;
}

void TJvDirectoryThread::run()
{
    std::exception_ptr failure;
    try {
        Execute();
    } catch (...) {
        // Ends the watching without a message; nothing reads it.
        failure = std::current_exception();
    }
    const std::lock_guard locker(lock_); // the body's last step: see Stop()
    fatal_ = failure;
}

// False once the thread is to end.
bool TJvDirectoryThread::WaitWhileSuspended()
{
    std::unique_lock locker(lock_);
    resumed_.wait(locker, [this] { return !suspended_ || terminated_; });
    return !terminated_;
}

void TJvDirectoryThread::Execute()
{
    using platform::dirwatch::WaitResult;
    if (FDir.isEmpty() || !platform::hostfs::directoryExists(FDir))
        return;
    platform::dirwatch::ChangeNotification notification;
    if (!notification.open(FDir))
        throw EJvDirectoryError(notification.errorText());
    {
        const std::lock_guard locker(lock_);
        if (terminated_)
            return;
        notification_ = &notification;
    }
    const auto forget = qScopeGuard([this] {
        const std::lock_guard locker(lock_);
        notification_ = nullptr;
    });
    // A file finished before the watch began has no event: a look at the whole folder finds it.
    Report({{}, true}, notification.hostDir());
    while (WaitWhileSuspended()) {
        WaitResult result = notification.waitReady(-1);
        if (result == WaitResult::Signalled) {
            // While a change is on its way, the system keeps what comes next until the handler
            // is done, and the main thread reads it all then.
            result = ParkWhilePosted() ? notification.waitForWake(-1) : notification.check();
        }
        if (result == WaitResult::Failed)
            throw EJvDirectoryError(notification.errorText());
        if (result == WaitResult::Signalled)
            Report(notification.takeChanges(), notification.hostDir());
    }
}

// ---- TJvDirectorySpy -----------------------------------------------------------------------

TJvDirectorySpy::TJvDirectorySpy(QObject *AOwner) : QObject(AOwner), FDir(QStringLiteral("c:\\"))
{
    NewThread();
}

// A suspended thread with the current settings, handing its changes to DoChange.
void TJvDirectorySpy::NewThread()
{
    FThread = std::make_unique<TJvDirectoryThread>();
    FThread->FDir = FDir;
    connect(FThread.get(), &TJvDirectoryThread::Draw, this, &TJvDirectorySpy::DoChange, Qt::QueuedConnection);
}

TJvDirectorySpy::~TJvDirectorySpy()
{
    StopThread();
}

// Ends the current thread and waits for it. The thread never waits for the main thread, so this
// may run anywhere in it, OnChange's own handler included.
void TJvDirectorySpy::StopThread()
{
    if (!FThread)
        return;
    FThread->disconnect(this);
    FThread->Stop();
    FThread.reset();
}

void TJvDirectorySpy::RestartThread()
{
    const std::unique_ptr<TJvDirectoryThread> old = std::move(FThread);
    NewThread(); // before the old one goes, so that the new one is another object
    if (old) {
        old->disconnect(this);
        old->Stop();
    }
    FThread->setObjectName(QStringLiteral("TJvDirectorySpy") + FDir);
    if (!FDir.isEmpty())
        FThread->Resume();
}

TJvDirChanges TJvDirectorySpy::TakeChanges()
{
    return FThread ? FThread->TakeChanges() : TJvDirChanges{};
}

void TJvDirectorySpy::DoChange()
{
    // However the handler ends, the thread watches again after it.
    TJvDirectoryThread *thread = FThread.get();
    const auto delivered = qScopeGuard([this, thread] {
        // What came meanwhile gets its own turn of the event loop, so that the loop's other
        // events are not held up by a steady stream of changes.
        if (FThread.get() == thread && thread && thread->Delivered()) {
            QMetaObject::invokeMethod(
                this,
                [this, thread] {
                    if (FThread.get() == thread) // not for a thread replaced meanwhile
                        DoChange();
                },
                Qt::QueuedConnection);
        }
    });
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
