#pragma once
// "Open with no sharing" for files that another program writes and this one consumes (request
// files). Windows refuses such an open while any other process holds the file; here the open
// succeeds only when no other process holds the file open (the kernel grants a write lease only
// then; where leases are not available, the open files of every process are looked through).
//
// While the open file is ours alone, others who open it wait until we read it and let it go
// (share()); remove() deletes it only when nobody holds it, nobody wrote it since our open and
// its name still leads to it, so a writer that came back to it or replaced it keeps its request.
// The name is looked up in the folder the file was opened in, wherever that folder went since.
#include "platform/fd.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform::exclusivefile {

enum class OpenStatus {
    Opened,   // ours alone: read it, then it may be deleted
    Missing,  // no such file (or a folder)
    InUse,    // another process holds it: neither read nor delete it now
    ReadOnly, // it cannot be opened for writing (no write permission)
    Failed,   // any other failure
};

enum class RemoveStatus {
    Removed,
    InUse,    // someone opened or wrote it meanwhile: it stays
    Replaced, // its name leads to another file now, which stays
    Failed,
};

// Whether the file itself is still there after remove(), to be looked at again.
[[nodiscard]] constexpr bool stays(RemoveStatus Status)
{
    return Status == RemoveStatus::InUse || Status == RemoveStatus::Failed;
}

class ExclusiveFile
{
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;
    ExclusiveFile(ExclusiveFile &&) noexcept = default; // the open file goes along, its folder too
    ExclusiveFile &operator=(ExclusiveFile &&) = delete;

    // Opens an existing file for reading and writing with no sharing (see above): a Windows or
    // POSIX path, mapped through the file layer.
    [[nodiscard]] OpenStatus open(const QString &Path);
    // The same for a name on the host in a folder the caller holds open (for a run of requests
    // in one folder): the folder must stay open until this file is closed.
    [[nodiscard]] OpenStatus openIn(const UniqueFd &Folder, const QString &Name);
    [[nodiscard]] qint64 size() const; // at the open; -1 when not open
    // Whether the file changed within the last Ms milliseconds (when it was made, for a file
    // never written).
    [[nodiscard]] bool changedWithin(int Ms) const;
    // The whole contents; false when reading fails.
    [[nodiscard]] bool readAll(QByteArray *Data);
    // Up to Size bytes from where the last read ended: how many, 0 at the end, -1 on a failure.
    // While the file is ours alone, its size at the open is its end.
    [[nodiscard]] qint64 read(char *Data, qint64 Size);
    // Lets others open the file again; it stays open for us.
    void share();
    // Deletes the open file unless someone holds it, wrote it or put another file under its name
    // since our open; closes it in any case.
    [[nodiscard]] RemoveStatus remove();
    void close();

private:
    OpenStatus openEncoded(const QByteArray &Path);
    OpenStatus openNamed(QByteArray Name);
    bool heldByOther();
    bool unheldNow();
    RemoveStatus unlinkClosed();

    UniqueFd fd_;
    UniqueFd ownFolder_;  // the folder the file was opened in, when we opened it
    int folder_ = -1;     // the folder the file was opened in: ownFolder_ or the caller's
    bool leased_ = false; // we hold the write lease: others' opens wait for us
    QByteArray name_;     // in that folder
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    qint64 size_ = -1;
    qint64 read_ = 0; // bytes taken by read()
    qint64 changedNs_ = 0;
};

// A folder on the host held open for ExclusiveFile::openIn; holds nothing when it cannot be opened.
[[nodiscard]] UniqueFd openFolder(const QString &HostDir);

// True when the file is held open by anyone, the other opens of this process included.
[[nodiscard]] bool isHeldOpen(const QString &Path);

} // namespace platform::exclusivefile
