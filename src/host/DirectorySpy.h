#pragma once
// A component that watches one folder with a background thread and raises OnChange in the main
// thread for the changes the system signals: files of the folder closed after writing or moved
// in. The watch thread keeps what it saw until the handler
// takes it and has one OnChange at most on its way; until that handler has returned, the system
// keeps the changes that follow, and they are signalled right after it: the main thread takes
// them itself as the handler returns, so that under a steady stream of changes the watch thread
// sleeps and no change waits for a hand-over between threads, and the thread is woken to watch
// again only when it saw such changes come. The thread never blocks
// on the main thread (it waits for an event of its own), and the spy owns it: it stops it and
// waits for it when the thread is replaced or the spy destroyed, from anywhere in the main thread.
#include "inhouse/Exception.h"
#include "inhouse/controls/ZKompoType.h"
#include "platform/dirwatch.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>

TESSVAR_EXCEPTION_CLASS(EJvDirectoryError, Exception)

// What the watch saw since it was last asked: what a scan of the folder's files needs.
struct TJvDirChanges
{
    QStringList Finished; // files of the folder closed after writing or moved in, in order, once each
    bool Relist = false;  // list the whole folder: the watch just began, or its names are not complete
    QString HostDir;      // the watched folder on the host; empty until the watch began
};

class TJvDirectoryThread : public QThread
{
    Q_OBJECT
public:
    QString FDir;
    // What ended the body, when something did; read under the thread's lock, since the body
    // sets it in its last step.
    [[nodiscard]] std::exception_ptr FatalException() const;

    ~TJvDirectoryThread() override;

    // SuspendThread / ResumeThread: a thread not started yet is started by Resume.
    void Suspend();
    void Resume();
    [[nodiscard]] bool Suspended() const;
    // Sets the terminated flag and ends a wait in progress.
    void Terminate();
    // Terminates the thread and waits until its body has ended.
    void Stop();

    // What the watch saw since the last call; a new thread starts with Relist.
    [[nodiscard]] TJvDirChanges TakeChanges();
    // The handler of the last Draw is done. True when changes had queued up meanwhile: they are
    // taken now, and that Draw stays on its way for them (the caller raises it again). Else the
    // thread watches again, and the next change raises another Draw.
    [[nodiscard]] bool Delivered();

signals:
    // Queued to the spy, at most one at a time: the changes wait in the thread until taken.
    void Draw();

protected:
    void run() override;

private:
    void Execute();
    bool WaitWhileSuspended();
    [[nodiscard]] bool ParkWhilePosted();
    void Report(const platform::dirwatch::Changes &Changes, const QString &HostDir);
    void Keep(const platform::dirwatch::Changes &Changes, const QString &HostDir); // under lock_

    // Standard ones: ThreadSanitizer follows them, while QWaitCondition lets go of a QMutex inside
    // the Qt library, where it cannot see.
    mutable std::mutex lock_;
    std::condition_variable resumed_;
    bool suspended_ = false;
    bool terminated_ = false;
    platform::dirwatch::ChangeNotification *notification_ = nullptr; // the body's, for Terminate()
    TJvDirChanges changes_{{}, true, {}};
    bool posted_ = false; // a Draw is on its way to the spy, or its handler runs
    bool parked_ = false; // the body leaves the watch to the main thread until Delivered() wakes it
    std::exception_ptr fatal_;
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
    void RestartThread();
    [[nodiscard]] TJvDirectoryThread *Thread() const { return FThread.get(); }
    // What the current watch saw since the last call (OnChange's handler asks).
    [[nodiscard]] TJvDirChanges TakeChanges();

private:
    void NewThread();
    void StopThread();

    bool FActive = false;
    QString FDir;
    std::unique_ptr<TJvDirectoryThread> FThread;
};
