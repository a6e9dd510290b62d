#include "host/DirectorySpy.h"

#include "platform/hostfs.h"

#include <QScopeGuard>
#include <QSet>

namespace {

// Past this many names nobody took, a listing of the folder is cheaper than the names.
constexpr qsizetype MaxKeptNames = 100000;

} // namespace

TJvDirectorySpy::TJvDirectorySpy(QObject *AOwner) : QObject(AOwner), FDir(QStringLiteral("c:\\")) {}

TJvDirectorySpy::~TJvDirectorySpy() = default;

// Watches the folder when it exists, reporting at once that it must be listed: a file finished
// before the watch began has no event. A missing folder is not watched, and no failure; a
// notification the system refuses ends the watch without a message.
void TJvDirectorySpy::StartWatch()
{
    FStarted = true;
    if (FDir.isEmpty() || !platform::hostfs::directoryExists(FDir))
        return;
    auto watch = std::make_unique<TWatch>();
    if (!watch->Notification.open(FDir)) {
        FFatal = std::make_exception_ptr(EJvDirectoryError(watch->Notification.errorText()));
        return;
    }
    watch->Readable = std::make_unique<QSocketNotifier>(watch->Notification.fd(), QSocketNotifier::Read);
    watch->Readable->setObjectName(QStringLiteral("TJvDirectorySpy") + FDir); // for debuggers
    connect(watch->Readable.get(), &QSocketNotifier::activated, this, &TJvDirectorySpy::Readable);
    FWatch = std::move(watch);
    FSuspended = false;
    FChanges = {{}, true, FWatch->Notification.hostDir()};
    FFatal = nullptr;
    PostChange();
}

// The watch ends here, from anywhere in the main thread, OnChange's own handler included: a watch
// whose notifier is delivering its signal goes once that is over.
void TJvDirectorySpy::EndWatch()
{
    if (!FWatch)
        return;
    FWatch->Readable->disconnect(this);
    FWatch->Readable->setEnabled(false);
    if (!FDelivering) {
        FWatch.reset();
        return;
    }
    FEnded.push_back(std::move(FWatch));
    if (FEnded.size() == 1)
        QMetaObject::invokeMethod(
            this, [this] { FEnded.clear(); }, Qt::QueuedConnection);
}

void TJvDirectorySpy::RestartWatch()
{
    EndWatch();
    FStarted = false;
    FChanges = {{}, true, {}};
    if (!FDir.isEmpty())
        StartWatch();
}

// The system has something to read: what it holds is kept and reported, unless the handler is
// running or the spy is suspended; then it waits in the system until the handler is done or the
// spy is active again.
void TJvDirectorySpy::Readable()
{
    if (!FWatch)
        return;
    if (FHandling || FSuspended) {
        FWatch->Readable->setEnabled(false);
        return;
    }
    using platform::dirwatch::WaitResult;
    const WaitResult result = FWatch->Notification.check();
    if (result == WaitResult::Failed) {
        FFatal = std::make_exception_ptr(EJvDirectoryError(FWatch->Notification.errorText()));
        EndWatch();
        return;
    }
    if (result != WaitResult::Signalled)
        return;
    Keep(FWatch->Notification.takeChanges());
    FDelivering = true;
    const auto delivered = qScopeGuard([this] { FDelivering = false; });
    DoChange();
}

void TJvDirectorySpy::Keep(const platform::dirwatch::Changes &Changes)
{
    if (FChanges.Finished.isEmpty()) {
        FChanges.Finished = Changes.Finished;
    } else { // the handler did not take the last ones
        const QSet<QString> kept(FChanges.Finished.cbegin(), FChanges.Finished.cend());
        for (const QString &name : Changes.Finished) {
            if (!kept.contains(name))
                FChanges.Finished.append(name);
        }
    }
    FChanges.Relist = FChanges.Relist || Changes.Relist;
    if (FChanges.Finished.size() > MaxKeptNames) {
        FChanges.Finished.clear();
        FChanges.Relist = true;
    }
    FChanges.HostDir = FWatch->Notification.hostDir();
}

// A change that has no event of the system behind it (the watch began) is reported on the next
// turn of the event loop.
void TJvDirectorySpy::PostChange()
{
    if (FPosted)
        return;
    FPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FPosted = false;
            if (FWatch) // not for a watch that ended meanwhile
                DoChange();
        },
        Qt::QueuedConnection);
}

TJvDirChanges TJvDirectorySpy::TakeChanges()
{
    TJvDirChanges taken = std::exchange(FChanges, {});
    FChanges.HostDir = taken.HostDir;
    return taken;
}

void TJvDirectorySpy::DoChange()
{
    if (FHandling)
        return; // what is new is reported after the handler that runs
    FHandling = true;
    const auto handled = qScopeGuard([this] {
        FHandling = false;
        // What the system kept meanwhile is read on the loop's next turn.
        if (FWatch && !FSuspended)
            FWatch->Readable->setEnabled(true);
    });
    if (OnChange)
        OnChange(this);
}

// An inactive spy keeps its watch, and what happens meanwhile is reported once it is active again.
void TJvDirectorySpy::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    FSuspended = !Value;
    if (Value && !FStarted)
        StartWatch();
    else if (Value && FWatch)
        FWatch->Readable->setEnabled(true);
}

void TJvDirectorySpy::SetDirectory(const QString &Value)
{
    if (Value == FDir)
        return;
    FDir = Value;
    RestartWatch();
}
