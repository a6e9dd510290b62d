#pragma once
// Deleting handled requests beside the next ones. Deleting a file is the dearest step of a request
// (the file system writes its journal and waits for the folder's lock, which writers renaming new
// requests in take too), so within a run of requests the main thread hands the handled ones to a
// thread of its own and goes on with the next. A request is handed over only after its command
// returned, and is deleted under the same rule as one deleted in place: nobody holds it, nobody
// wrote it since and its name still leads to it.
//
// A name on its way out is not taken again until its deletion is over: a request read twice would
// run twice. One that cannot be deleted (its writer came back to it) is reported back, and the
// owner hears once the queue is empty, when something is to be looked at again.
#include "platform/exclusivefile.h"
#include "platform/fd.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TRequestRemovals
{
public:
    // A request the thread could not delete: look at it again.
    struct TKept
    {
        QString Name;
        bool FoundByListing = false;
    };

    // At most this many requests wait for deletion; beyond, the caller deletes in place.
    static constexpr std::size_t MaxQueued = 64;
    // A request is handed over only while more than this many of its run follow: waking the
    // thread delays the requests it takes by more than it saves in a short run, whose writers
    // wait for each one.
    static constexpr qsizetype MinFollowing = 16;

    // Wake is called on the thread once the queue is empty and something was kept or a name was
    // asked for while it was on its way out; it must only post to the owner's thread. The other
    // calls belong to the owner's thread.
    explicit TRequestRemovals(std::function<void()> Wake);
    // Deletes what is queued, then joins the thread; nothing is reported any more.
    ~TRequestRemovals();
    TRequestRemovals(const TRequestRemovals &) = delete;
    TRequestRemovals &operator=(const TRequestRemovals &) = delete;

    // Takes over the handled request File, opened as Name in Folder, to delete it; false when the
    // queue is full, and File stays with the caller.
    [[nodiscard]] bool Hand(platform::exclusivefile::ExclusiveFile &File,
                            std::shared_ptr<const platform::UniqueFd> Folder, const QString &Name,
                            bool FoundByListing);
    // Whether Name is on its way out; if so the owner is woken once the queue is empty.
    [[nodiscard]] bool Leaving(const QString &Name);
    // The requests the thread could not delete since the last call, oldest first.
    [[nodiscard]] QList<TKept> TakeKept();

private:
    struct TItem
    {
        platform::exclusivefile::ExclusiveFile File;
        std::shared_ptr<const platform::UniqueFd> Folder; // File was opened in it: kept open until done
        QString Name;
        bool FoundByListing = false;
    };

    void Run();
    void ForgetRemoved();

    std::function<void()> FWake;

    // The owner's side: the names handed over and not yet known to be deleted, oldest first.
    std::deque<QString> FHanded;
    QHash<QString, int> FLeaving; // name -> how many of FHanded
    std::uint64_t FHandedCount = 0;

    // Between the two: the thread takes the whole queue at a time, and counts what it finished
    // (in the order handed), so that a look at a name needs no lock.
    std::mutex FLock;
    std::condition_variable FWork;
    std::vector<TItem> FQueue;
    QList<TKept> FKept;
    bool FIdle = false;   // the thread waits, with everything handed over done
    bool FReport = false; // the owner is to hear once the queue is empty
    bool FStopping = false;
    std::atomic<std::uint64_t> FDone{0};
    std::thread FThread; // last: started once the rest is ready, joined first
};
