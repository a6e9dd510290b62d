#pragma once
// Folder change notification (FindFirstChangeNotification and its kin) on inotify.
//
// A notification is signalled when a file of the folder was closed after writing or something
// was moved into it since the last wait that reported a change; changes made while the caller handles one
// signal are kept and make the next wait return at once. wait() blocks in the system (no polling, no time
// slices); an event loop waits instead for fd() to be readable and then takes the changes with check().
//
// Besides the signal, a notification keeps what a consumer of the folder's files needs: the names
// of the files that were closed after writing or moved into the folder (only then are they
// complete), and whether the folder must be listed again because those names are not the whole
// story (events were lost, or the folder was deleted and made again). A folder that is deleted
// or moved away is waited for: its nearest existing parent is watched until it comes back,
// then it is watched again and the next wait asks for a new listing.
#include "platform/fd.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

struct inotify_event;

namespace platform::dirwatch {

enum class WaitResult { Signalled, Timeout, Failed };

// What the waits saw since the last take.
struct Changes
{
    QStringList Finished; // files of the folder itself closed after writing or moved in, in order
    bool Relist = false;  // list the whole folder: events were lost, or the folder was made again
};

class ChangeNotification
{
public:
    ChangeNotification();
    ~ChangeNotification();
    ChangeNotification(const ChangeNotification &) = delete;
    ChangeNotification &operator=(const ChangeNotification &) = delete;

    // Starts watching the folder for files closed after writing or moved in (not those of the
    // folders below it); false with errorText() when that fails, for example because the folder
    // does not exist.
    [[nodiscard]] bool open(const QString &Dir);
    // Waits up to TimeoutMs (< 0: without limit) for a change.
    [[nodiscard]] WaitResult wait(int TimeoutMs);
    // Takes what queued up in the system without waiting, as a wait() that finds it does:
    // Signalled when that holds a change, Timeout when not.
    [[nodiscard]] WaitResult check();
    // Readable when the system has something for check(); -1 when the notification failed.
    [[nodiscard]] int fd() const { return inotifyFd_ ? inotifyFd_.get() : -1; }
    // What the waits saw since the last take (only the folder's own files, not those below it).
    [[nodiscard]] Changes takeChanges();
    // The watched folder as a host path (empty before open()).
    [[nodiscard]] QString hostDir() const { return hostDir_; }
    [[nodiscard]] QString errorText() const { return error_; }

private:
    int addWatch(const QByteArray &Path); // the watch descriptor, -1 on failure
    bool drain(bool *Matched);
    void take(const inotify_event &Event, bool *Matched);
    void noteFinished(const char *Name);
    void folderGone();
    bool watchAgain();
    void watchParent();
    bool fail(const char *Call, int Errno);
    bool failOpen(const char *Call, int Errno);

    UniqueFd inotifyFd_;
    QString dir_;       // as given to open()
    QString hostDir_;   // as found on the host when it was watched last
    int rootWd_ = -1;   // the folder's own watch; -1 while it is gone
    int parentWd_ = -1; // while it is gone: the watch on its nearest existing parent
    QByteArray parentPath_;
    QHash<int, QByteArray> watches_; // watch descriptor -> folder
    Changes changes_;
    QString error_;
};

// Whether a name that a wait reported is one that a listing of the folder with this mask would
// return (hostfs::findFiles): the same wildcard rule, and for a mask without wildcards also the
// name's DOS name, which the listing gives only with the folder's other names.
[[nodiscard]] bool matchesListingMask(const QString &HostDir, const QString &Name, const QString &Mask);

} // namespace platform::dirwatch
