#pragma once
// Reading the files that requests name, with the messages the commands report.
#include "platform/hostfs.h"

#include <QByteArray>
#include <QString>

#include <optional>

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

// The whole file when it holds at most MaxBytes; nothing when it holds more (only MaxBytes + 1
// bytes of it are ever read). Raises EFOpenError when it cannot be read.
[[nodiscard]] std::optional<QByteArray> ReadWholeFileUpTo(const QString &FileName, qint64 MaxBytes);
