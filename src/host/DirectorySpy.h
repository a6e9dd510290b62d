#pragma once
// A component that watches one folder and raises OnChange for the changes the system signals:
// files of the folder closed after writing or moved in. The folder is watched through the event
// loop of the main thread, which waits for the system's notification as it waits for everything
// else: a change wakes the thread that runs the handler and nothing else, and a request is taken
// without a hand-over between threads. OnChange is never raised inside itself: what the system
// signals while the handler runs (a command with a message loop of its own included) waits in the
// system and is reported right after it, on the next turn of the event loop, so that a steady
// stream of changes leaves room for the loop's other events.
#include "inhouse/Exception.h"
#include "inhouse/controls/ZKompoType.h"
#include "platform/dirwatch.h"

#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

TESSVAR_EXCEPTION_CLASS(EJvDirectoryError, Exception)

// What the watch saw since it was last asked: what a scan of the folder's files needs.
struct TJvDirChanges
{
    QStringList Finished; // files of the folder closed after writing or moved in, in order
    bool Relist = false;  // list the whole folder: the watch just began, or its names are not complete
    QString HostDir;      // the watched folder on the host; empty until the watch began
};

class TJvDirectorySpy : public QObject
{
    Q_OBJECT
public:
    explicit TJvDirectorySpy(QObject *AOwner);
    ~TJvDirectorySpy() override;

    [[nodiscard]] bool Active() const { return FActive; }
    void SetActive(bool Value);
    [[nodiscard]] const QString &Directory() const { return FDir; }
    void SetDirectory(const QString &Value);
    TNotifyEvent OnChange;

    void DoChange();
    // Ends the current watch and begins one with the current settings.
    void RestartWatch();
    // Whether the folder is watched now (changes are kept while the spy is not active).
    [[nodiscard]] bool Watching() const { return FWatch != nullptr; }
    // What ended the last watch, when a failure of the system's notification did; nothing
    // shows it.
    [[nodiscard]] std::exception_ptr FatalException() const { return FFatal; }
    // What the current watch saw since the last call (OnChange's handler asks).
    [[nodiscard]] TJvDirChanges TakeChanges();

private:
    // One watch of the folder: the system's notification and the event loop's eye on it.
    struct TWatch
    {
        platform::dirwatch::ChangeNotification Notification;
        std::unique_ptr<QSocketNotifier> Readable;
    };

    void StartWatch();
    void EndWatch();
    void Readable();
    void Keep(const platform::dirwatch::Changes &Changes);
    void PostChange();

    bool FActive = false;
    QString FDir;
    bool FStarted = false;   // a watch was begun for the current folder (it may have ended)
    bool FSuspended = false; // made inactive: what the system signals waits there
    std::unique_ptr<TWatch> FWatch;
    // Watches ended while their notifier's signal was being delivered: they go once it is over.
    std::vector<std::unique_ptr<TWatch>> FEnded;
    TJvDirChanges FChanges{{}, true, {}};
    bool FHandling = false;   // OnChange runs
    bool FPosted = false;     // a DoChange is queued
    bool FDelivering = false; // inside the notifier's signal
    std::exception_ptr FFatal;
};
