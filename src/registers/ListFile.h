#pragma once
// The partner lists that Zavex hands to the register checks, and the files written beside them.
// A list is read by its byte-order mark (UTF-8, UTF-16), else in the ANSI code page; CR, LF and
// CR LF end lines.
#include <QString>
#include <QStringList>

enum class TListEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct TListFile
{
    QStringList Lines;
    TListEncoding Encoding = TListEncoding::Ansi; // as the file was read
};

// Raises EFOpenError when the file cannot be read, EInOutError when it holds a NUL (a list is
// read whole or not at all).
[[nodiscard]] TListFile LoadListFile(const QString &FileName);
// Replaces the file with the lines, each followed by CR LF, in Encoding (with its byte-order mark
// for the Unicode ones); no lines give an empty file. Raises EFCreateError.
void SaveListFile(const QString &FileName, const QStringList &Lines,
                  TListEncoding Encoding = TListEncoding::Ansi);

// The list's name with its extension replaced (or added): the verdicts of CHECKPLATCE and the
// published accounts.
[[nodiscard]] QString DicFileName(const QString &ListFileName);
[[nodiscard]] QString UctFileName(const QString &ListFileName);
