#pragma once
// How the file commands read files and replace their output files. Copies, moves and
// replacements themselves are the file layer's (platform/hostfs.h).
#include "platform/hostfs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A file opened for reading, named in the messages of what it raises.
class TInputFile
{
public:
    // Raises EFOpenError: "Nelze otevřít soubor "<name>". <reason>".
    explicit TInputFile(const QString &FileName);
    [[nodiscard]] qint64 Size() const { return file_.size(); }
    // Up to Size bytes, fewer only at the end of the file; raises EInOutError.
    [[nodiscard]] qint64 Read(char *Data, qint64 Size);
    [[nodiscard]] platform::hostfs::InputFile &File() { return file_; }

private:
    QString name_;
    platform::hostfs::InputFile file_;
};

// The whole file; raises EFOpenError when it cannot be read.
[[nodiscard]] QByteArray ReadWholeFile(const QString &FileName);

// A result or output file of a command that deletes the old file first, and so may replace a
// read-only one (the new file is writable). Raises as WriteLinesFile does.
void ReplaceLinesFile(const QString &FileName, const QStringList &Lines, int CodePage = 0);
void ReplaceFileWith(const QString &FileName,
                     const std::function<bool(platform::hostfs::OutputFile &)> &Fill);
