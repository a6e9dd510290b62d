#include "request/Removals.h"

using platform::exclusivefile::ExclusiveFile;

TRequestRemovals::TRequestRemovals(std::function<void()> Wake) : FWake(std::move(Wake))
{
    FQueue.reserve(MaxQueued);
    FThread = std::thread([this] { Run(); });
}

TRequestRemovals::~TRequestRemovals()
{
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWork.notify_one();
    FThread.join();
}

// Lets go of the names the thread has deleted (or given up on) since the last look.
void TRequestRemovals::ForgetRemoved()
{
    const std::uint64_t done = FDone.load(std::memory_order_acquire);
    while (FHandedCount - FHanded.size() < done) {
        const auto at = FLeaving.find(FHanded.front());
        if (at != FLeaving.end() && --*at <= 0)
            FLeaving.erase(at);
        FHanded.pop_front();
    }
}

bool TRequestRemovals::Hand(ExclusiveFile &File, std::shared_ptr<const platform::UniqueFd> Folder,
                            const QString &Name, bool FoundByListing)
{
    ForgetRemoved();
    if (FHanded.size() >= MaxQueued)
        return false;
    bool idle = false;
    {
        const std::lock_guard lock(FLock);
        FQueue.push_back({std::move(File), std::move(Folder), Name, FoundByListing});
        idle = std::exchange(FIdle, false);
    }
    if (idle)
        FWork.notify_one();
    FHanded.push_back(Name);
    ++FLeaving[Name];
    ++FHandedCount;
    return true;
}

bool TRequestRemovals::Leaving(const QString &Name)
{
    if (FHanded.empty())
        return false;
    ForgetRemoved();
    if (!FLeaving.contains(Name))
        return false;
    {
        const std::lock_guard lock(FLock);
        if (!FIdle) { // the thread has yet to see to it, and looks at FReport before it waits
            FReport = true;
            return true;
        }
    }
    ForgetRemoved(); // it went while we looked: the thread is done with everything
    return FLeaving.contains(Name);
}

QList<TRequestRemovals::TKept> TRequestRemovals::TakeKept()
{
    const std::lock_guard lock(FLock);
    return std::exchange(FKept, {});
}

void TRequestRemovals::Run()
{
    std::vector<TItem> batch;
    batch.reserve(MaxQueued);
    QList<TKept> kept;
    std::unique_lock lock(FLock);
    for (;;) {
        if (FQueue.empty() && FReport && !FStopping) {
            FReport = false;
            lock.unlock();
            FWake();
            lock.lock();
            continue; // what came meanwhile is looked at again
        }
        if (FQueue.empty()) {
            if (FStopping)
                return; // all is done
            FIdle = true;
            FWork.wait(lock);
            FIdle = false;
            continue;
        }
        batch.swap(FQueue);
        lock.unlock();
        for (TItem &item : batch) {
            const bool stays = platform::exclusivefile::stays(item.File.remove());
            item.Folder.reset();
            if (stays)
                kept.append({std::move(item.Name), item.FoundByListing});
            FDone.fetch_add(1, std::memory_order_release); // after the deletion: the name may be taken again
        }
        batch.clear();
        lock.lock();
        if (!kept.isEmpty()) {
            FKept.append(std::move(kept));
            kept.clear();
            FReport = true;
        }
    }
}
