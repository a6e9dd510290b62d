#pragma once
// The pieces that the hostfs sources share, and that the tests reach directly.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform::hostfs::detail {

// ---- DOS names as DOSBox shows long names ---------------------------------------------------
// A name is upper-cased and its spaces are removed (letters with diacritics lose them, other
// characters outside ASCII are dropped). It keeps that form when its part before the first dot
// has at most 8 characters and what follows the first dot at most 3 (so "a.b.c" stays "A.B.C",
// as DOSBox shows it). Otherwise it becomes the first characters (up to 6, fewer as the number
// grows), '~', a number and the first 3 characters after the last dot; leading dots are dropped
// when the extension is long ("archive.tar.gz" -> "ARCHIV~1.GZ", ".config" -> "CONFIG~1").
// Numbers are given per folder in directory order, as DOSBox 0.74 gives them: one more than
// that of an earlier short name whose leading characters agree ("Program Files" -> "PROGRA~1",
// then "Programs.long" -> "PROGRA~2.LON"), found by its binary search of the sorted names.
// Unlike DOSBox, names outside ASCII become ASCII; DOSBox would show their UTF-8 bytes.
[[nodiscard]] bool needsShortName(const QString &name);
// The DOS name of each entry of one folder, given in directory order.
[[nodiscard]] QStringList dosNames(const QStringList &namesInDirectoryOrder);

// A Windows wildcard mask ('*', '?') against one name, without regard to case; "*.*" also
// matches names without a dot and a mask ending in '.' matches only names without one.
[[nodiscard]] bool matchesMask(const QString &name, const QString &mask);

// ---- Folders on the host ---------------------------------------------------------------------
// The names in a host folder in directory order, without "." and "..".
[[nodiscard]] QStringList listNames(const QString &hostDir);
// The name of the entry of hostDir that `name` denotes when no entry has that exact name: the
// first whose name matches without regard to case, else, for a name with a '~', the first whose
// DOS name does; '' when none. From the folder's index (hostfs_index.cpp); folderFd, when not
// -1, is an open descriptor of hostDir.
[[nodiscard]] QString findEntry(const QString &hostDir, const QString &name, int folderFd = -1);
// The DOS name of the entry `name` (as on disk) of hostDir; '' when there is none.
[[nodiscard]] QString dosNameOf(const QString &hostDir, const QString &name);
// Brings the folder's index up to date after we added `name`; before and after are the
// folder's stat() around the change.
void noteAdded(const QString &hostDir, const QString &name, const struct stat &before,
               const struct stat &after);

// The last component of a request or host path, either separator, trailing ones ignored.
[[nodiscard]] QString lastComponent(QString path);

// True when some process, this one included, holds the host file open (a scan of /proc/*/fd;
// other users' processes are only seen with the rights to see them).
[[nodiscard]] bool openedByAnyProcess(const QString &hostPath);
// The same for the file with that device and inode, this process included or not.
[[nodiscard]] bool openedByProcesses(dev_t dev, ino_t ino, bool includeSelf);

// Whether another open file description of the open file fd exists, by a write lease that is
// taken and, unless keep, returned at once: 1 yes, 0 no (with keep, the lease is now held),
// -1 leases cannot tell here (not the file's owner, a file system without leases).
[[nodiscard]] int leaseProbe(int fd, bool keep = false);

} // namespace platform::hostfs::detail
