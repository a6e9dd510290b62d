#pragma once
// "Open with no sharing" for files that another program writes and this one consumes (request
// files). Windows refuses such an open while any other process holds the file; here the open
// succeeds only when no other process holds the file open (the kernel grants a write lease only
// then; where leases are not available, the open files of every process are looked through).
#include <QByteArray>
#include <QString>

namespace platform::exclusivefile {

enum class OpenStatus {
    Opened,   // ours alone: read it, then it may be deleted
    Missing,  // no such file (or a folder)
    InUse,    // another process holds it: neither read nor delete it now
    ReadOnly, // it cannot be opened for writing (no write permission)
    Failed,   // any other failure
};

class ExclusiveFile
{
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;

    // CreateFile for reading and writing with share mode 0 on an existing file.
    [[nodiscard]] OpenStatus open(const QString &Path);
    [[nodiscard]] qint64 size() const;
    // The whole contents; false when reading fails.
    [[nodiscard]] bool readAll(QByteArray *Data);
    void close();

private:
    int fd_ = -1;
};

// True when the file is held open by anyone, the other opens of this process included.
[[nodiscard]] bool isHeldOpen(const QString &Path);

} // namespace platform::exclusivefile
