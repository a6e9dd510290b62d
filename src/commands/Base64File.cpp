#include "commands/Base64File.h"

#include "commands/CommandFiles.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kBatch = 3 << 22;           // 12 MiB of the file at a time: whole groups of 3
constexpr qint64 kGroupsPerThread = 1 << 16; // below this a slice is not worth a thread
constexpr unsigned kMaxThreads = 8;

qint64 TextLength(qint64 Size)
{
    return (Size + 2) / 3 * 4;
}

// One slice. EVP_EncodeBlock ends its text with a NUL, so the last (maybe short) group goes
// through a small buffer and nothing is written past the slice's own text.
void EncodeSlice(const unsigned char *In, qint64 Size, char *Out)
{
    const qint64 head = (Size - 1) / 3 * 3;
    if (head > 0)
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(Out), In, static_cast<int>(head));
    unsigned char tail[5];
    EVP_EncodeBlock(tail, In + head, static_cast<int>(Size - head));
    std::memcpy(Out + head / 3 * 4, tail, 4);
}

// Encodes Size (> 0) bytes into TextLength(Size) characters, in slices of whole groups.
void Encode(const unsigned char *In, qint64 Size, char *Out)
{
    const qint64 groups = (Size + 2) / 3;
    const qint64 slices = std::clamp<qint64>(
        groups / kGroupsPerThread, 1, std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads));
    const qint64 perSlice = (groups + slices - 1) / slices;
    std::vector<std::thread> threads;
    for (qint64 first = 0; first < groups; first += perSlice) {
        const qint64 from = first * 3;
        const qint64 size = std::min(Size, (first + perSlice) * 3) - from;
        if (first + perSlice >= groups)
            EncodeSlice(In + from, size, Out + first * 4); // the last slice on this thread
        else
            threads.emplace_back(EncodeSlice, In + from, size, Out + first * 4);
    }
    for (std::thread &thread : threads)
        thread.join();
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
    const auto batch = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(batchSize));
    QByteArray text;
    text.reserve(TextLength(file.Size()));
    for (qint64 n = batchSize; n == batchSize;) {
        n = file.Read(reinterpret_cast<char *>(batch.get()), batchSize);
        if (n == 0)
            break;
        const qsizetype at = text.size();
        text.resize(at + TextLength(n));
        Encode(batch.get(), n, text.data() + at);
    }
    return text;
}

void WriteBase64OfFile(const QString &Source, const QString &Target)
{
    TInputFile file(Source);
    const qint64 batchSize = BatchSize(file.Size());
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
    const auto prepare = [&file, batchSize](Batch *batch) {
        batch->size = file.Read(reinterpret_cast<char *>(batch->bytes.get()), batchSize);
        if (batch->size > 0)
            Encode(batch->bytes.get(), batch->size, batch->text.get());
    };
    ReplaceFileWith(Target, [&](platform::hostfs::OutputFile &out) {
        Batch current(batchSize);
        prepare(&current);
        std::unique_ptr<Batch> next; // only for a file larger than one batch
        while (current.size > 0) {
            // The next batch is read and encoded while this one is written.
            std::future<void> following;
            if (current.size == batchSize) {
                if (!next)
                    next = std::make_unique<Batch>(batchSize);
                following = std::async(std::launch::async, prepare, next.get());
            }
            if (!out.write(current.text.get(), TextLength(current.size)))
                return false;
            if (!following.valid())
                break;
            following.get();
            std::swap(current, *next);
        }
        return true;
    });
}
