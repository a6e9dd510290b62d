#pragma once
// Result and output files for Zavex: written whole to a temporary file beside the target and
// renamed over it, so Zavex never reads half a file and a failed write leaves the old file.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Each line followed by CR LF, in CodePage (0 = the ANSI code page), no byte-order mark.
// Raises EFCreateError (Exception.h) when the file cannot be written.
void WriteLinesFile(const QString &FileName, const QStringList &Lines, int CodePage = 0);
// The bytes as they are.
void WriteBytesFile(const QString &FileName, const QByteArray &Bytes);
