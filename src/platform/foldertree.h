#pragma once
// Folder trees as the archive component walks and fills them, without ever following a symbolic
// link where that could lead outside the tree: listing by lstat, clearing that deletes a link
// itself and never what it points to, a private scratch folder, and writing files below a root
// folder whose every step is opened without following links. Also the new file an archive is
// written to beside its target, and appending lines to a progress file.
//
// Paths here are host paths (see hostfs::toHostPath).
#include "platform/fd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <ctime>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace platform::foldertree {

enum class Kind { File, Folder, Link, Other };

struct Entry
{
    QString name;              // as on disk
    Kind kind;                 // the entry itself (lstat): a link is a Link
    Kind target;               // what a link leads to (stat); Other for a dangling one; else as kind
    qint64 size = 0;           // of the file (or the link's target file)
    std::time_t lastWrite = 0; // of the entry (or the link's target)
};

// The entries of a folder in directory order, without "." and ".."; nullopt with errno when the
// folder cannot be read.
[[nodiscard]] std::optional<QList<Entry>> listFolder(const QString &hostDir);

// A Windows wildcard mask ('*', '?') against one name, without regard to case; "*.*" matches
// every name, with a dot or without.
[[nodiscard]] bool matchesFileMask(const QString &name, const QString &mask);

// A new folder "<prefix>XXXXXX" in the system's temporary folder ($TMPDIR, else /tmp), made by
// mkdtemp: a name nobody else could have made first, open to its owner alone. '' on failure.
[[nodiscard]] QString makeScratchFolder(const QString &prefix);

// A new empty file beside hostPath, named ".<name>.<random>" in the same folder (so it can be
// renamed over hostPath), with the permissions a new file gets. '' with errno on failure.
[[nodiscard]] QString makeTempFileBeside(const QString &hostPath);

// Appends bytes at the end of a regular file, created when missing; a FIFO, device or folder at
// the name is refused without blocking. False on failure.
[[nodiscard]] bool appendToFile(const QString &hostPath, const QByteArray &bytes);

// A file that lines are appended to while a run goes on (a progress file): opened as by
// appendToFile on the first append and kept open until its owner goes, so each batch costs one
// write and a reader sees it at once. After a failed open, or once the file was deleted, the next
// append opens it again.
class AppendingFile
{
public:
    explicit AppendingFile(QString hostPath) : path_(std::move(hostPath)) {}
    [[nodiscard]] bool append(const QByteArray &bytes);

private:
    QString path_;
    UniqueFd fd_;
};

// A scratch folder (makeScratchFolder) owned for as long as it is needed: it goes, with whatever
// was put into it, when its owner does.
class ScratchFolder
{
public:
    explicit ScratchFolder(const QString &prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // False when the folder could not be made.
    [[nodiscard]] bool made() const { return !path_.isEmpty(); }
    [[nodiscard]] const QString &path() const { return path_; }

private:
    QString path_;
};

// A new file beside a target (makeTempFileBeside) that takes the target's place on commit() and
// is removed when its owner goes without one, so a failed run leaves the target as it was.
class FileBeside
{
public:
    explicit FileBeside(const QString &hostTarget);
    ~FileBeside();
    FileBeside(const FileBeside &) = delete;
    FileBeside &operator=(const FileBeside &) = delete;

    // False when the file could not be made.
    [[nodiscard]] bool made() const { return !path_.isEmpty(); }
    [[nodiscard]] const QString &path() const { return path_; }
    // Renames the file over the target (hostfs::renameFile). False when that failed; the file is
    // then removed with its owner.
    [[nodiscard]] bool commit();

private:
    QString target_;
    QString path_;
    bool committed_ = false;
};

// Deletes the entries of hostDir that match mask (and, within subfolders, again those that match
// it), subfolders cleared first; with removeDir, hostDir itself afterwards when all went. A
// symbolic link is deleted as a link, never followed, whether it names a file or a folder.
// False when hostDir is no folder (a link in its place included) or anything could not be deleted.
[[nodiscard]] bool clearFolder(const QString &hostDir, bool removeDir, const QString &mask);

// The error of FolderWriter::create and NewFile::commit for a name that holds a read-only file
// (see NewFile).
constexpr int kReadOnlyFile = -1;

// A file being written below a FolderWriter's root. Where its name is free, it is made under that
// name at once (exclusively, so nothing that appears there meanwhile is followed or overwritten).
// Else its bytes go into a hidden temporary file in the target's folder, which commit() puts
// under its name: whatever stood there as a file or a link is replaced, never followed, except a
// read-only file (one without any write permission, or one we may not write): that stays as it is
// and fails with kReadOnlyFile, checked when the file is created and again when it is committed.
// A file never committed is removed by the destructor.
class NewFile
{
public:
    // tempName '' for a file made under its name.
    NewFile(UniqueFd folder, UniqueFd file, QByteArray tempName, QByteArray name);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    [[nodiscard]] bool write(const char *data, qint64 size);
    // Sets the last-write time (when given), closes and names the file. False with error().
    [[nodiscard]] bool commit(std::optional<std::time_t> lastWrite);
    [[nodiscard]] int error() const { return error_; }

private:
    void removeIfStill(const struct stat &mine) const;

    UniqueFd folder_;
    UniqueFd file_;
    QByteArray tempName_;
    QByteArray name_;
    bool committed_ = false;
    int error_ = 0;
};

// A root folder to write below. Every path is a list of names below the root, each neither
// empty nor "." nor ".."; each folder on the way is opened with O_NOFOLLOW, so a link inside the
// tree (planted before or during the run) ends the step instead of leading elsewhere.
class FolderWriter
{
public:
    // The root itself is opened as named, a link to a folder included (the caller chose it).
    explicit FolderWriter(const QString &hostRoot);
    [[nodiscard]] bool isOpen() const { return root_.valid(); }
    [[nodiscard]] int error() const { return error_; }

    // Creates the folders of parts as needed. False with *error (ENOTDIR for a file or link on
    // the way, EINVAL for a name that is not allowed).
    [[nodiscard]] bool makeFolders(const QStringList &parts, int *error) const;
    // The folders of all but the last part as makeFolders does, then a new file for the last
    // (EISDIR for a folder there, kReadOnlyFile for a read-only file).
    [[nodiscard]] std::unique_ptr<NewFile> create(const QStringList &parts, int *error) const;

private:
    [[nodiscard]] UniqueFd openFolders(const QStringList &parts, qsizetype count, int *error) const;

    UniqueFd root_;
    int error_ = 0;
};

} // namespace platform::foldertree
