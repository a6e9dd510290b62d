#pragma once
// Things at a file's name that are no regular file, made in a test's own folder: a FIFO, a socket
// and (for root only) a character device node like the system's /dev/zero. The tests never touch
// the system's own /dev.
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace specialfiles {

struct Special
{
    QString kind; // "FIFO", "socket", "device"
    QString path;
};

[[nodiscard]] bool makeFifo(const QString &path);
// A socket left at its name: bound, then closed.
[[nodiscard]] bool makeSocket(const QString &path);
// The zero device (major 1, minor 5) under path; false when this process may not make nodes.
[[nodiscard]] bool makeDevice(const QString &path);

// One of each kind that this process can make, named Folder + "/" + Stem + "." + kind's suffix:
// the device node only for root.
[[nodiscard]] std::vector<Special> makeAll(const QString &folder, const QString &stem);

// The kind of what is at path now ("FIFO", "socket", "device", "file", "link", "folder"), or
// "missing"; a link is not followed.
[[nodiscard]] QString kindOf(const QString &path);

// Should a test's code block on a FIFO after all, a writer opens it after Seconds and closes it
// again, so the blocked read ends (and the test fails on its time) instead of hanging for good.
class FifoRelease
{
public:
    FifoRelease(const QString &fifo, int seconds);
    ~FifoRelease();
    FifoRelease(const FifoRelease &) = delete;
    FifoRelease &operator=(const FifoRelease &) = delete;

private:
    std::unique_ptr<QProcess> writer_;
};

} // namespace specialfiles
