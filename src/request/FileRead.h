#pragma once
// Reading the files that requests name, with the messages the commands report.
#include "platform/hostfs.h"

#include <QByteArray>
#include <QString>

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
