#pragma once
// The pieces that the hostfs sources share, and that the tests reach directly.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform::hostfs::detail {

// ---- DOS names as DOSBox shows long names ---------------------------------------------------
// DOSBox 0.74 makes a folder's DOS names from the bytes of the host names: letters a-z are
// upper-cased and spaces removed; every other byte stays, so a name outside ASCII keeps its UTF-8
// bytes ("Zálohy" -> "Z\xC3\xA1LOHY", which a DOS screen shows in its own code page). A name
// keeps that form when its part before the first dot has at most 8 bytes and what follows the
// first dot at most 3 (so "a.b.c" stays "A.B.C"), and no earlier name of the folder shows as it
// ("readme.txt" beside "README.TXT"). Otherwise it becomes the first bytes (up to 6, fewer as the
// number grows, a UTF-8 sequence cut where they end), '~', a number and the first 3 bytes after
// the last dot; leading dots are dropped when the extension is long ("archive.tar.gz" ->
// "ARCHIV~1.GZ", ".config" -> "CONFIG~1", "Účetnictví 2026" -> "\xC3\x9A\xC4\x8D" "ET~1").
// Numbers are given per folder in directory order, as DOSBox 0.74 gives them: one more than
// that of an earlier short name whose leading bytes agree ("Program Files" -> "PROGRA~1", then
// "Programs.long" -> "PROGRA~2.LON"), found by its binary search of the sorted names.
// DOSBox lists such names but takes no byte above 0x7F in a path (0xA0, 0xBD, 0xE5, 0xF6 and 0xFF
// aside), so DOS programs reach only the entries whose DOS names are ASCII.

// Whether the DOS name of `name` differs from it by more than the case of ASCII letters: a short
// name, or a name outside ASCII (also any name beside an earlier one of its DOS name, which the
// name alone does not tell).
[[nodiscard]] bool hasDosFormOfItsOwn(const QString &name);
// Whether a name from a request may be a DOS name that differs from its long name by more than
// the case of ASCII letters: it has a '~' or characters outside ASCII.
[[nodiscard]] bool mayBeDosName(const QString &name);
// The DOS name (its bytes) of each entry of one folder, given in directory order.
[[nodiscard]] QList<QByteArray> dosNames(const QStringList &namesInDirectoryOrder);
// A DOS name as text in the ANSI code page, the form in which Zavex reads and writes it: written
// to a result file, it is DOSBox's bytes again.
[[nodiscard]] QString dosText(const QByteArray &dosName);
// Whether a name from a request (text in the ANSI code page) names the entry of that DOS name, as
// DOSBox matches it: the name's bytes with a-z taken as A-Z.
[[nodiscard]] bool isDosName(const QString &name, const QByteArray &dosName);

// A Windows wildcard mask ('*', '?') against one name, without regard to case; "*.*" also
// matches names without a dot and a mask ending in '.' matches only names without one.
[[nodiscard]] bool matchesMask(const QString &name, const QString &mask);

// ---- Folders on the host ---------------------------------------------------------------------
// The names in a host folder in directory order, without "." and "..".
[[nodiscard]] QStringList listNames(const QString &hostDir);
// The name of the entry of hostDir that `name` denotes when no entry has that exact name: the
// first whose name matches without regard to case, else, for a name that may be a DOS name
// (mayBeDosName), the first whose DOS name it is (isDosName); '' when none. From the folder's index
// (hostfs_index.cpp); folderFd, when not -1, is an open descriptor of hostDir.
[[nodiscard]] QString findEntry(const QString &hostDir, const QString &name, int folderFd = -1);
// The DOS name of the entry `name` (as on disk) of hostDir; '' when there is none.
[[nodiscard]] QByteArray dosNameOf(const QString &hostDir, const QString &name);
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
