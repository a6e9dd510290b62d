#include "commands/Base64File.h"

#include "commands/CommandFiles.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>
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

} // namespace

QByteArray Base64OfFile(const QString &FileName)
{
    const std::unique_ptr<QFile> file = OpenForReading(FileName);
    std::vector<unsigned char> batch(kBatch);
    QByteArray text;
    text.reserve(TextLength(file->size()));
    for (qint64 n = kBatch; n == kBatch;) {
        n = ReadFull(*file, reinterpret_cast<char *>(batch.data()), kBatch);
        if (n == 0)
            break;
        const qsizetype at = text.size();
        text.resize(at + TextLength(n));
        Encode(batch.data(), n, text.data() + at);
    }
    return text;
}

void WriteBase64OfFile(const QString &Source, const QString &Target)
{
    const std::unique_ptr<QFile> file = OpenForReading(Source);
    struct Batch
    {
        std::vector<unsigned char> bytes = std::vector<unsigned char>(kBatch);
        std::vector<char> text = std::vector<char>(TextLength(kBatch));
        qint64 size = 0; // bytes read; less than kBatch for the file's last batch
    };
    const auto prepare = [&file](Batch *batch) {
        batch->size = ReadFull(*file, reinterpret_cast<char *>(batch->bytes.data()), kBatch);
        if (batch->size > 0)
            Encode(batch->bytes.data(), batch->size, batch->text.data());
    };
    ReplaceFileWith(Target, [&](int fd) {
        Batch current, next;
        prepare(&current);
        off_t written = 0;
        while (current.size > 0) {
            // The next batch is read and encoded while this one is written.
            std::future<void> following =
                current.size == kBatch ? std::async(std::launch::async, prepare, &next) : std::future<void>();
            const qint64 length = TextLength(current.size);
            if (!WriteAll(fd, current.text.data(), length))
                return false;
            // The disk starts on this batch now, so that the flush at the end is short.
            ::sync_file_range(fd, written, length, SYNC_FILE_RANGE_WRITE);
            written += length;
            if (!following.valid())
                break;
            following.get();
            std::swap(current, next);
        }
        return true;
    });
}
