#include "commands/Base64File.h"

#include "commands/CommandFiles.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kBatch = 3 << 22;          // 12 MiB of the file at a time: whole groups of 3
constexpr qint64 kGroupsPerPiece = 1 << 16; // what a thread takes at a time: 192 KiB of the file
constexpr unsigned kMaxThreads = 8;

qint64 TextLength(qint64 Size)
{
    return (Size + 2) / 3 * 4;
}

// The threads of one encoding, started once and joined when it ends: each batch is shared out
// among the same threads, so a large file costs no more thread starts than a small one.
class TEncodeWorkers
{
public:
    // What a task belongs to: its caller waits until all of them have run.
    class TGroup
    {
        friend class TEncodeWorkers;
        int Open = 0;
        std::exception_ptr Failure;
    };

    // One task that runs beside its caller; joined (and its exception raised) by Join, or waited
    // for by the destructor when the caller leaves early.
    class TJob
    {
    public:
        TJob(TEncodeWorkers &Workers, std::function<void()> Task) : fWorkers(Workers)
        {
            fWorkers.Post(fGroup, std::move(Task));
        }
        ~TJob() { fWorkers.Wait(fGroup); }
        TJob(const TJob &) = delete;
        TJob &operator=(const TJob &) = delete;

        void Join()
        {
            fWorkers.Wait(fGroup);
            if (fGroup.Failure)
                std::rethrow_exception(std::exchange(fGroup.Failure, nullptr));
        }

    private:
        TEncodeWorkers &fWorkers;
        TGroup fGroup;
    };

    explicit TEncodeWorkers(unsigned Count)
    {
        fThreads.reserve(Count);
        for (unsigned i = 0; i < Count; ++i)
            fThreads.emplace_back([this] { Serve(); });
    }

    ~TEncodeWorkers()
    {
        {
            const std::lock_guard lock(fMutex);
            fStopping = true;
        }
        fWork.notify_all();
        for (std::thread &thread : fThreads)
            thread.join();
    }

    TEncodeWorkers(const TEncodeWorkers &) = delete;
    TEncodeWorkers &operator=(const TEncodeWorkers &) = delete;

    // Task(0) ... Task(Count - 1), shared between the calling thread and the free workers; returns
    // when all of them have run. Task must not raise.
    void ForEach(qint64 Count, const std::function<void(qint64)> &Task)
    {
        std::atomic<qint64> next = 0;
        const auto take = [&] {
            for (qint64 i; (i = next.fetch_add(1, std::memory_order_relaxed)) < Count;)
                Task(i);
        };
        TGroup group;
        const qint64 helpers = std::min<qint64>(Count - 1, qint64(fThreads.size()));
        {
            const std::lock_guard lock(fMutex);
            for (qint64 i = 0; i < helpers; ++i) {
                fQueue.push_back({take, &group});
                ++group.Open;
            }
        }
        fWork.notify_all();
        take();
        // Every task is taken: the helpers that no worker picked up yet have nothing left to do.
        std::unique_lock lock(fMutex);
        group.Open -=
            static_cast<int>(std::erase_if(fQueue, [&](const Item &item) { return item.Group == &group; }));
        fDone.wait(lock, [&] { return group.Open == 0; });
    }

private:
    struct Item
    {
        std::function<void()> Task;
        TGroup *Group;
    };

    void Post(TGroup &Group, std::function<void()> Task)
    {
        if (fThreads.empty()) {
            try {
                Task();
            } catch (...) {
                Group.Failure = std::current_exception();
            }
            return;
        }
        {
            const std::lock_guard lock(fMutex);
            fQueue.push_back({std::move(Task), &Group});
            ++Group.Open;
        }
        fWork.notify_one();
    }

    void Wait(TGroup &Group)
    {
        std::unique_lock lock(fMutex);
        fDone.wait(lock, [&] { return Group.Open == 0; });
    }

    void Serve()
    {
        std::unique_lock lock(fMutex);
        for (;;) {
            fWork.wait(lock, [this] { return fStopping || !fQueue.empty(); });
            if (fQueue.empty())
                return;
            Item item = std::move(fQueue.front());
            fQueue.pop_front();
            lock.unlock();
            std::exception_ptr failure;
            try {
                item.Task();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure)
                item.Group->Failure = failure;
            --item.Group->Open;
            fDone.notify_all();
        }
    }

    std::mutex fMutex;
    std::condition_variable fWork;
    std::condition_variable fDone;
    std::deque<Item> fQueue;
    bool fStopping = false;
    std::vector<std::thread> fThreads; // last: started once the rest is ready, joined first
};

// One piece. EVP_EncodeBlock ends its text with a NUL, so the last (maybe short) group goes
// through a small buffer and nothing is written past the piece's own text.
void EncodePiece(const unsigned char *In, qint64 Size, char *Out)
{
    const qint64 head = (Size - 1) / 3 * 3;
    if (head > 0)
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(Out), In, static_cast<int>(head));
    unsigned char tail[5];
    EVP_EncodeBlock(tail, In + head, static_cast<int>(Size - head));
    std::memcpy(Out + head / 3 * 4, tail, 4);
}

// How many threads encode batches of that many bytes: one for each piece, up to the cores.
unsigned Threads(qint64 BatchSize)
{
    const qint64 pieces = ((BatchSize + 2) / 3 + kGroupsPerPiece - 1) / kGroupsPerPiece;
    return unsigned(
        std::clamp<qint64>(pieces, 1, std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads)));
}

// Encodes Size (> 0) bytes into TextLength(Size) characters, in pieces of whole groups that the
// threads take one after the other, so that a thread the machine holds up delays no other.
void Encode(TEncodeWorkers &Workers, const unsigned char *In, qint64 Size, char *Out)
{
    const qint64 groups = (Size + 2) / 3;
    Workers.ForEach((groups + kGroupsPerPiece - 1) / kGroupsPerPiece, [&](qint64 Piece) {
        const qint64 first = Piece * kGroupsPerPiece;
        const qint64 from = first * 3;
        EncodePiece(In + from, std::min(Size, (first + kGroupsPerPiece) * 3) - from, Out + first * 4);
    });
}

// Room for the whole file, or a batch of it when it is larger.
qint64 BatchSize(qint64 FileSize)
{
    return std::clamp<qint64>((FileSize + 2) / 3 * 3, 3, kBatch);
}

} // namespace

QByteArray Base64OfFile(const QString &FileName)
{
    TInputFile file(FileName);
    const qint64 batchSize = BatchSize(file.Size());
    TEncodeWorkers workers(Threads(batchSize) - 1); // the calling thread encodes too
    const auto batch = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(batchSize));
    QByteArray text;
    text.reserve(TextLength(file.Size()));
    for (qint64 n = batchSize; n == batchSize;) {
        n = file.Read(reinterpret_cast<char *>(batch.get()), batchSize);
        if (n == 0)
            break;
        const qsizetype at = text.size();
        text.resize(at + TextLength(n));
        Encode(workers, batch.get(), n, text.data() + at);
    }
    return text;
}

void WriteBase64OfFile(const QString &Source, const QString &Target)
{
    TInputFile file(Source);
    const qint64 batchSize = BatchSize(file.Size());
    // With several batches, a worker reads and encodes the next batch while this thread writes.
    const unsigned threads = Threads(batchSize);
    TEncodeWorkers workers(file.Size() > batchSize ? threads : threads - 1);
    struct Batch
    {
        explicit Batch(qint64 Size)
            : bytes(std::make_unique_for_overwrite<unsigned char[]>(std::size_t(Size))),
              text(std::make_unique_for_overwrite<char[]>(std::size_t(TextLength(Size))))
        {}
        std::unique_ptr<unsigned char[]> bytes;
        std::unique_ptr<char[]> text;
        qint64 size = 0; // bytes read; less than the batch size for the file's last batch
    };
    const auto prepare = [&file, &workers, batchSize](Batch *batch) {
        batch->size = file.Read(reinterpret_cast<char *>(batch->bytes.get()), batchSize);
        if (batch->size > 0)
            Encode(workers, batch->bytes.get(), batch->size, batch->text.get());
    };
    ReplaceFileWith(Target, [&](platform::hostfs::OutputFile &out) {
        Batch current(batchSize);
        prepare(&current);
        std::unique_ptr<Batch> next; // only for a file larger than one batch
        while (current.size > 0) {
            // The next batch is read and encoded while this one is written.
            std::unique_ptr<TEncodeWorkers::TJob> following;
            if (current.size == batchSize) {
                if (!next)
                    next = std::make_unique<Batch>(batchSize);
                following = std::make_unique<TEncodeWorkers::TJob>(
                    workers, [&prepare, &next] { prepare(next.get()); });
            }
            if (!out.write(current.text.get(), TextLength(current.size)))
                return false;
            if (!following)
                break;
            following->Join();
            std::swap(current, *next);
        }
        return true;
    });
}
