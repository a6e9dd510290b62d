#pragma once
// The one place where a path that Zavex or a request wrote becomes a host path.
//
// Accepted forms: Windows paths ("C:\ZAVEX\DATA\X.TXT", "DATA\X.TXT", "X.TXT", "\\srv\share")
// and POSIX paths ("/home/u/zavex/x.txt"). Rules when the file system is touched:
//  - '\' becomes '/';
//  - a drive letter "X:" maps to the host folder that DOSBox mounts as X: (the drive table,
//    filled from the [autoexec] mount lines of dosbox.cfg); an unmounted drive does not exist;
//  - a relative path is taken from the process's current folder;
//  - "." and ".." are applied to the text; ".." never leaves a drive's folder;
//  - a component that does not exist in the exact case is matched without regard to case, and
//    then by its DOS name (see shortPathName), so names handed to Zavex lead back to the file;
//  - a network share ("\\srv\share") does not exist here.
// Functions named after Windows calls keep their Windows meaning (see each comment).
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform::hostfs {

// ---- Drive table ---------------------------------------------------------------------------
// Letter (upper case 'A'..'Z') -> absolute host folder without a trailing '/'.
using DriveTable = QMap<QChar, QString>;
void setDriveTable(const DriveTable &table);
[[nodiscard]] DriveTable driveTable();
// Parses the mount lines of the [autoexec] section of a dosbox.cfg: "mount X path [options]",
// quoted paths, "~" for the home folder, options such as "-t cdrom" or "-label NAME"; relative
// host paths are relative to the configuration file's folder. A letter mounted twice keeps its
// first folder, as DOSBox refuses the second mount; "mount -u X" removes X again.
[[nodiscard]] DriveTable parseDosboxMounts(const QString &dosboxCfgPath);

// ---- Path mapping --------------------------------------------------------------------------
// The host path for a Windows or POSIX path, absolute; existing components are matched without
// regard to case, the rest stays as written; a trailing separator stays. Returns an empty string
// when the path names a drive that is not mounted. Costs one stat() when the path exists as
// written; folders are listed only for a component that does not.
[[nodiscard]] QString toHostPath(const QString &path);
// The reverse: a host path inside a mounted folder as "X:\..." (the deepest mount when mounts
// nest; also when reached through a symbolic link), else the host path unchanged.
[[nodiscard]] QString toDosPath(const QString &hostPath);

// ---- Files and folders ---------------------------------------------------------------------
[[nodiscard]] bool fileExists(const QString &path); // an existing file that is not a folder
[[nodiscard]] bool directoryExists(const QString &path);
[[nodiscard]] bool createDirectories(const QString &path); // ForceDirectories
// DeleteFileW: fails for a folder and, as on Windows, for a read-only file.
[[nodiscard]] bool removeFile(const QString &path);
// CopyFileW: the target gets the source's permissions and last-write time; it is written beside
// the target and renamed over it, so it is never seen half written. Fails for a read-only or
// folder target, and with failIfExists for any existing one.
[[nodiscard]] bool copyFile(const QString &source, const QString &target, bool failIfExists);
// MoveFileEx with replacing: replaces an existing file that is not read-only, changes only the
// letter case of a name, and copies across file systems.
[[nodiscard]] bool renameFile(const QString &from, const QString &to);

// Windows attribute bits as far as they exist here: read-only is the absence of every write
// permission bit; hidden is a name starting with '.'; directory; every other entry is archive.
// setFileAttributes only sets read-only (clears the write bits) or clears it (gives the owner
// the write bit back); the other bits cannot be stored.
enum Attribute : std::uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSystem = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faNormal = 0x80,
};
constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
[[nodiscard]] std::uint32_t fileAttributes(const QString &path); // INVALID_FILE_ATTRIBUTES when missing
[[nodiscard]] bool setFileAttributes(const QString &path, std::uint32_t attributes);

// True when the file exists and some other process holds it open, or it cannot be opened for
// reading and writing (a read-only file). False for a missing file and for a folder.
// A write lease (fcntl F_SETLEASE) answers for files this process owns, a scan of /proc/*/fd
// for the others. Like an exclusive open on Windows, a handle of this process counts too. The
// file is opened for reading only, so folder watchers see no write.
[[nodiscard]] bool isFileInUse(const QString &path);

// FindFirst/FindNext: the entries of the path's folder whose names match the wildcard mask of
// its last component ('*' and '?', without regard to case; "*.*" also matches names without a
// dot), in directory order, without "." and "..". A mask without wildcards also matches an
// entry's DOS name, as FindFirst("PROGRA~1") finds "Program Files".
struct FindEntry
{
    QString name; // as on disk
    std::uint32_t attributes = 0;
    qint64 size = 0;
    QDateTime lastWrite;
};
[[nodiscard]] QList<FindEntry> findFiles(const QString &pathWithMask);

// The short (8.3) form of an existing path as DOSBox shows long names (first six characters,
// '~', a number; see hostfs_internal.h for the exact rules); components that need no short
// name stay as written. Keeps the path's form: "C:\Program Files\Data" -> "C:\PROGRA~1\Data",
// "C:" -> "C:\", a POSIX path keeps '/'. '' when the path does not exist.
[[nodiscard]] QString shortPathName(const QString &path);

} // namespace platform::hostfs
