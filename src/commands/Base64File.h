#pragma once
// Base64 of whole files (RFC 4648 alphabet, '=' padding, no line breaks) through OpenSSL, on
// several threads: large files are encoded about as fast as they can be read and written.
#include <QByteArray>
#include <QString>

// The Base64 text of the file's bytes; raises EFOpenError or EInOutError when it cannot be read.
[[nodiscard]] QByteArray Base64OfFile(const QString &FileName);
// Writes the Base64 text of Source to Target batch by batch as an output file of a command that
// deletes the old file first (a read-only Target is replaced); raises as Base64OfFile does, and
// EFCreateError when Target cannot be written.
void WriteBase64OfFile(const QString &Source, const QString &Target);
