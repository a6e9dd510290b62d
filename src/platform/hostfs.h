#pragma once
// The one place where a path that Zavex or a request wrote becomes a host path.
//
// Accepted forms: Windows paths ("C:\ZAVEX\DATA\X.TXT", "DATA\X.TXT", "X.TXT", "\\srv\share")
// and POSIX paths ("/home/u/zavex/x.txt"). Rules when the file system is touched:
//  - '\' becomes '/';
//  - a drive letter "X:" maps to the host folder that DOSBox mounts as X: (the drive table,
//    filled from the [autoexec] mount lines of dosbox.cfg), else to the host drive that the
//    drive list gives that letter (platform/drives.h); any other drive does not exist;
//  - a relative path is taken from the process's current folder;
//  - "." and ".." are applied to the text; ".." never leaves a drive's folder;
//  - a component that does not exist in the exact case is matched without regard to case, and
//    then by its DOS name (see shortPathName), so names handed to Zavex lead back to the file;
//  - a network share ("\\srv\share") does not exist here;
//  - a path whose host form is longer than the system allows (PATH_MAX) is refused.
// Host paths are text; names that are not UTF-8 survive the way there and back (see encodeName).
// Read-only files are kept as Zavex expects: each function says what it does with them.
#include "platform/fd.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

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

// ---- Names on the host -------------------------------------------------------------------
// A host file name is a string of bytes. Valid UTF-8 becomes its characters; every other byte
// becomes one of U+DC80..U+DCFF (a lone surrogate, which valid text never holds) and goes back
// as that byte, so a name in another code page (a DOS name in 852 passed through by DOSBox)
// maps back to its own bytes. QFile::encodeName and decodeName are not used for host paths:
// they replace such bytes.
[[nodiscard]] QByteArray encodeName(const QString &hostPath);
[[nodiscard]] QString decodeName(const QByteArray &bytes);

// ---- Path mapping --------------------------------------------------------------------------
// The host path for a Windows or POSIX path, absolute; existing components are matched without
// regard to case, the rest stays as written; a trailing separator stays. Returns an empty string
// when the path names a drive that is not mounted (error: ENOENT) or is longer than the system
// allows (ENAMETOOLONG). Linear in the path's length. Costs one stat() when the path exists as
// written; for a component that does not, the folder's index of names is asked (built on first
// use, built again when the folder's modification time changes); DOS names are built only for
// a name that has the '~' of one.
[[nodiscard]] QString toHostPath(const QString &path, int *error = nullptr);
// The one name of a host folder or file however it is spelled: the host path with symbolic links,
// ".", ".." and repeated separators resolved; for a path that does not exist, its clean absolute
// host path. '' when the path names a drive that is not mounted.
[[nodiscard]] QString canonicalPath(const QString &path);
// The reverse: a host path inside a mounted folder as "X:\..." (the deepest mount when mounts
// nest; also when reached through a symbolic link), else the host path unchanged.
[[nodiscard]] QString toDosPath(const QString &hostPath);

// ---- Files and folders ---------------------------------------------------------------------
[[nodiscard]] bool fileExists(const QString &path); // an existing file that is not a folder
[[nodiscard]] bool directoryExists(const QString &path);
[[nodiscard]] bool createDirectories(const QString &path); // ForceDirectories
// Deletes a file or a symbolic link (never what it points to). Fails for anything else (a folder,
// a FIFO, a socket, a device node) and for a read-only file unless readOnlyToo.
[[nodiscard]] bool removeFile(const QString &path, bool readOnlyToo = false);
// Copies a file: the target gets the source's permissions and last-write time; it is written beside
// the target and renamed over it, so it is never seen half written. Fails for a read-only or
// folder target, and with failIfExists for any existing one.
[[nodiscard]] bool copyFile(const QString &source, const QString &target, bool failIfExists);
// Renames or moves a file: replaces an existing file that is not read-only, changes only the
// letter case of a name, and copies across file systems.
[[nodiscard]] bool renameFile(const QString &from, const QString &to);
// True when both paths lead to the same existing file (or folder).
[[nodiscard]] bool sameFile(const QString &a, const QString &b);

// ---- Reading --------------------------------------------------------------------------------
// A file opened for reading; error() tells why it did not open (ENOENT for a path that maps
// nowhere, ENAMETOOLONG, EISDIR for a folder, kNotRegularFile for a FIFO, a device or a socket).
// Only regular files are read, and the open never blocks: a FIFO without a writer or a device
// cannot hold the program up or feed it without end.
class InputFile
{
public:
    // error() for something that is neither a regular file nor a folder; describeError names it.
    static constexpr int kNotRegularFile = -1;
    // The reason for an error() of this class, in the system's words where it has some.
    [[nodiscard]] static QString describeError(int error);
    explicit InputFile(const QString &path);
    // A host path as it stands, where a backslash is a character of a name and no separator.
    struct HostPath
    {
        QString path;
    };
    explicit InputFile(const HostPath &host);
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    [[nodiscard]] bool isOpen() const { return fd_.valid(); }
    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] qint64 size() const; // -1 when not open
    // Up to size bytes, fewer only at the end of the file; -1 on a read error (see error()).
    [[nodiscard]] qint64 read(char *data, qint64 size);
    // Back to the first byte, for another pass over the file; false on failure (see error()).
    [[nodiscard]] bool rewind();
    // The permission bits and last-write time of a regular file; false for anything else.
    [[nodiscard]] bool regularFile(unsigned *mode, struct timespec *lastWrite) const;

private:
    void open(const QString &host);
    friend class OutputFile;
    UniqueFd fd_;
    int error_ = 0;
};

// ---- Replacing a file whole -------------------------------------------------------------------
// What the content of a replacement is written to. Every write writes all its bytes or fails.
class OutputFile
{
public:
    [[nodiscard]] bool write(const char *data, qint64 size);
    [[nodiscard]] bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // The rest of the input file, in the kernel where it can be.
    [[nodiscard]] bool copyFrom(InputFile &input);
    [[nodiscard]] int error() const { return error_; }

private:
    friend struct ReplaceJob;
    explicit OutputFile(int fd) : fd_(fd) {}
    int fd_;
    int error_ = 0;
};

// How a replacement ended: Done, or the step that failed (reading the source of a copy or move,
// the target's name or folder, writing the content) and its errno.
enum class ReplaceStep { Done, Source, Target, Write };
struct Replaced
{
    ReplaceStep step = ReplaceStep::Done;
    int error = 0;
    [[nodiscard]] bool ok() const { return step == ReplaceStep::Done; }
};

struct ReplaceOptions
{
    bool failIfExists = false;    // something at the target's name makes it fail (EEXIST)
    bool replaceReadOnly = false; // a read-only file may be replaced; else EACCES
    // The new file's permissions; none: those of the file replaced (a read-only one replaced gets
    // the owner's write bit, as a new file would), for a new one 0666 less the umask.
    std::optional<unsigned> mode{};
    std::optional<struct timespec> lastWrite{};
};

// The one way a file is replaced. fill writes the new content into an unnamed temporary file
// beside the target (O_TMPFILE; a hidden name where the file system has no unnamed files),
// created with the permissions the file will have. Only when it is complete is it named: a new
// file straight under the target's name, a replacement under a temporary name renamed over the
// target after its data were synced (a power loss then leaves the old or the new file, never an
// empty one). A
// symbolic link at the target's name is replaced itself, never followed; the owner of a
// replaced file is kept where the rights allow. On a failure the old file stays as it was and
// nothing is left behind; when fill returns false, the error is its OutputFile's (ECANCELED
// when none), and what fill raises passes on after the same clean-up.
[[nodiscard]] Replaced replaceFile(const QString &target, const std::function<bool(OutputFile &)> &fill,
                                   const ReplaceOptions &options = {});

// The source's bytes, permissions and last-write time in place of target (created when
// missing), through replaceFile with the options given (their mode and time are the source's).
[[nodiscard]] Replaced copyReplacing(const QString &source, const QString &target,
                                     ReplaceOptions options = {});
// Moves from to to in place of an existing file, read-only or not; a name that differs only in
// letter case renames the file itself; across file systems a copy, after which from is removed.
[[nodiscard]] Replaced moveReplacing(const QString &from, const QString &to);

// Windows attribute bits as far as they exist here: read-only is the absence of every write
// permission bit; hidden is a name starting with '.'; directory; device for a FIFO, a socket or a
// device node; every other entry is archive.
// setFileAttributes only sets read-only (clears the write bits) or clears it (gives the owner
// the write bit back); the other bits cannot be stored.
enum Attribute : std::uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSystem = 0x04,
    faDirectory = 0x10,
    faArchive = 0x20,
    faDevice = 0x40,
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

// The short (8.3) form of an existing path as DOSBox shows long names (first six bytes, '~', a
// number; see hostfs_internal.h for the exact rules); a component that DOSBox shows as written
// (but for the case of a-z) stays so, and one outside ASCII comes as DOSBox's bytes in the ANSI
// code page ("Zálohy" -> "ZĂˇLOHY" in 1250). Keeps the path's form: "C:\Program Files\Data" ->
// "C:\PROGRA~1\Data", "C:" -> "C:\", a POSIX path keeps '/'. '' when the path does not exist.
[[nodiscard]] QString shortPathName(const QString &path);

} // namespace platform::hostfs
