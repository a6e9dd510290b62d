#pragma once
// How the file commands read and replace files. A replaced file is never lost: the new content
// is put beside the target under a temporary name and renamed over it, so a full disk or a
// folder that refuses the change leaves the old target whole.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum TReplaceResult {
    rrOk,
    rrSourceFailed, // the source cannot be read
    rrTargetLocked, // the target's folder refuses the change (or the target is a folder)
    rrWriteFailed,  // writing the new content failed (full disk, I/O error)
};

// Source's bytes and permissions in place of Target (created when missing).
[[nodiscard]] TReplaceResult ReplaceWithCopy(const QString &Source, const QString &Target);
// Moves From to To in place of an existing To; across file systems by a copy, after which From
// is removed.
[[nodiscard]] TReplaceResult MoveReplacing(const QString &From, const QString &To);
// True when both names lead to the same existing file.
[[nodiscard]] bool IsSameFile(const QString &A, const QString &B);

// Writes all Size bytes to Fd; false (errno set) when a write fails.
[[nodiscard]] bool WriteAll(int Fd, const char *Data, qint64 Size);

// The whole file; raises EFOpenError when it cannot be read.
[[nodiscard]] QByteArray ReadWholeFile(const QString &FileName);
// The file opened for reading without a buffer of its own; raises EFOpenError.
[[nodiscard]] std::unique_ptr<QFile> OpenForReading(const QString &FileName);
// Reads up to Size bytes, fewer only at the end of the file; raises EInOutError.
[[nodiscard]] qint64 ReadFull(QFile &File, char *Data, qint64 Size);

// A result or output file of a command that deletes the old file first, and so may replace a
// read-only one: its read-only attribute is cleared for the write (and put back when the write
// fails). Raises as WriteLinesFile and WriteBytesFile do.
void ReplaceLinesFile(const QString &FileName, const QStringList &Lines, int CodePage = 0);
void ReplaceFileWith(const QString &FileName, const std::function<bool(int Fd)> &Fill);
