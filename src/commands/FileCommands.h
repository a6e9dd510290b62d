#pragma once
// File commands: rename or move, copy, UTF-8 to code page 1250, Base64 and MD5 of a file.
#include "request/TessvarUtils.h"

#include <QByteArray>
#include <QString>

// RENAMEFILE: moves From to To in place of an existing To. With To empty, From names a list file
// whose first two lines are the names; the list file is deleted afterwards.
void MyRenameFile(QString From, QString To);
// The RENAMEFILE request: FROM (1), TO (2). When neither has a folder part and FROM is in
// RequestDir, both are taken there (an empty TO stays empty, for a list file).
void RenameFileRequest(const TStringList &List, const QString &RequestDir);
// FILECOPY: FROM (1), TO (2), IGNORENOERROR (3); each name is taken in RequestDir when such a
// file is there. True when the file was copied.
bool FileCopy(const TStringList &List, const QString &RequestDir);
// CONVUTFTO1250: FROM (1), TO (2), bare names taken in RequestDir. False when FROM is missing.
bool ConvFileUtfTo1250(const TStringList &List, const QString &RequestDir);
// FILETOBASE: SOURCEFILE and TARGETFILE by key only.
void FileToBase(const TStringList &List);
// The Base64 text (RFC 4648, '=' padding, no line breaks) of the file's bytes.
[[nodiscard]] QByteArray FileToBase64String(const QString &FileName);
// MD5: FILE (1), RESULT (2): one line of 32 upper-case hexadecimal digits.
void MD5(const TStringList &List);
