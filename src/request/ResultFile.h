#pragma once
// Result and output files for Zavex: their code page and line ends. The file itself is replaced
// whole by the file layer (platform::hostfs::replaceFile): Zavex never reads half a file, a
// failed write leaves the old file, and a link at the file's name is replaced, not followed.
// An existing file keeps its permissions; a read-only one (no write permission bit) is not
// replaced, as the commands that may replace it delete it first.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::hostfs {
class OutputFile;
struct Replaced;
} // namespace platform::hostfs

// A text from outside (a server, a device, a file) made fit to stand inside one line of a
// line-oriented file: each line break (CR LF, CR, LF, VT, FF, NEL, U+2028, U+2029) and each tab
// becomes one blank, every other control character (C0, DEL, C1) is dropped. So no answer can
// start a line of its own ("FIK=...") in a result or list file.
[[nodiscard]] QString OneLine(const QString &Text);

// Each line followed by CR LF, in CodePage (0 = the ANSI code page), no byte-order mark.
[[nodiscard]] QByteArray EncodeLines(const QStringList &Lines, int CodePage = 0);
// Lines so encoded as the whole content of FileName. Raises EFCreateError (Exception.h) when the
// file cannot be written: "Nelze vytvořit soubor "<name>". <the system's reason>".
void WriteLinesFile(const QString &FileName, const QStringList &Lines, int CodePage = 0);
// The bytes as they are; raises as above.
void WriteBytesFile(const QString &FileName, const QByteArray &Bytes);
// Raises EFCreateError as above when the replacement of FileName failed.
void RaiseWhenNotWritten(const QString &FileName, const platform::hostfs::Replaced &Result);

// Lines written one at a time into the content of a replacement (replaceFile's fill), encoded as
// EncodeLines does and passed on in pieces, so that a long result is never held whole.
class TLinesWriter
{
public:
    // FileName: the file being replaced, for the message of a failed write.
    TLinesWriter(platform::hostfs::OutputFile &Out, const QString &FileName, int CodePage = 0);
    // Raises EFCreateError as above when a piece cannot be written.
    void Add(const QString &Line);
    // Writes what is left; raises as Add. Call it before fill returns.
    void Finish();

private:
    platform::hostfs::OutputFile &out_;
    QString fileName_;
    int codePage_;
    QByteArray pending_;
};
