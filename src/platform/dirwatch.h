#pragma once
// Folder change notification (FindFirstChangeNotification and its kin) on inotify.
//
// A notification is signalled when something matching its filter changed in the folder since the
// last wait that reported a change; changes made while the caller handles one signal are kept and
// make the next wait return at once. wait() blocks in the system (no polling) for at most its
// timeout, and wake() ends a wait from another thread.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace platform::dirwatch {

enum Filter : unsigned {
    FILE_NOTIFY_CHANGE_FILE_NAME = 0x001,  // a file created, deleted or renamed
    FILE_NOTIFY_CHANGE_DIR_NAME = 0x002,   // a folder created, deleted or renamed
    FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004, // permissions, owner, times set
    FILE_NOTIFY_CHANGE_SIZE = 0x008,       // contents written
    FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010, // written, closed after writing, moved in, created
    FILE_NOTIFY_CHANGE_SECURITY = 0x100,   // permissions, owner
};

enum class WaitResult { Signalled, Timeout, Woken, Failed };

class ChangeNotification
{
public:
    ChangeNotification();
    ~ChangeNotification();
    ChangeNotification(const ChangeNotification &) = delete;
    ChangeNotification &operator=(const ChangeNotification &) = delete;

    // Starts watching the folder (and, with Recursive, every folder below it); false with
    // errorText() when that fails, for example because the folder does not exist.
    [[nodiscard]] bool open(const QString &Dir, bool Recursive, unsigned FilterMask);
    // Waits up to TimeoutMs for a change (or for wake()).
    [[nodiscard]] WaitResult wait(int TimeoutMs);
    // Thread-safe: the current or next wait() returns Woken.
    void wake();
    [[nodiscard]] QString errorText() const { return error_; }

private:
    bool addWatch(const QByteArray &Path);
    void addSubfolders(const QByteArray &Path);
    bool drain(bool *Matched);
    bool fail(const char *Call, int Errno);
    bool failOpen(const char *Call, int Errno);

    int inotifyFd_ = -1;
    int wakeFd_ = -1;
    bool recursive_ = false;
    unsigned filter_ = 0;
    QHash<int, QByteArray> watches_; // watch descriptor -> folder
    QString error_;
};

} // namespace platform::dirwatch
