#pragma once
// Result and output files for Zavex: written whole to a temporary file beside the target and
// renamed over it, so Zavex never reads half a file and a failed write leaves the old file.
// An existing file keeps its permissions; a read-only one (no write permission bit) is not
// replaced, as the commands that may replace it delete it first.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Each line followed by CR LF, in CodePage (0 = the ANSI code page), no byte-order mark.
// Raises EFCreateError (Exception.h) when the file cannot be written:
// "Nelze vytvořit soubor "<name>". <the system's reason>".
void WriteLinesFile(const QString &FileName, const QStringList &Lines, int CodePage = 0);
// The bytes as they are; raises as above.
void WriteBytesFile(const QString &FileName, const QByteArray &Bytes);
// What Fill writes into the new file's descriptor, for content too large to hold at once. Fill
// returns false, with errno set, when a write failed; raises as above. What Fill raises leaves
// the old file as it was and passes on.
void WriteFileWith(const QString &FileName, const std::function<bool(int Fd)> &Fill);
