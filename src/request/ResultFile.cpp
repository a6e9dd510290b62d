/*
 * Writes result and list files as whole replacements through platform::hostfs::replaceFile, with
 * each line encoded in a code page and followed by CR LF, and raises EFCreateError with the
 * system's reason on failure. TLinesWriter applies the same encoding inside a fill: it gathers
 * encoded lines until 64 KiB are pending, then writes them.
 */
#include "request/ResultFile.h"

#include "inhouse/Exception.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"

#include <cstring>

namespace {

constexpr qsizetype kWriterPiece = 1 << 16;

[[noreturn]] void RaiseNotWritten(const QString &FileName, int Error)
{
    throw EFCreateError(QStringLiteral("Nelze vytvořit soubor \"%1\". %2")
                            .arg(FileName, platform::hostfs::InputFile::describeError(Error)));
}

} // namespace

void RaiseWhenNotWritten(const QString &FileName, const platform::hostfs::Replaced &Result)
{
    if (!Result.ok())
        RaiseNotWritten(FileName, Result.error);
}

void WriteBytesFile(const QString &FileName, const QByteArray &Bytes)
{
    RaiseWhenNotWritten(FileName,
                        platform::hostfs::replaceFile(FileName, [&Bytes](platform::hostfs::OutputFile &Out) {
                            return Out.write(Bytes);
                        }));
}

QString OneLine(const QString &Text)
{
    QString line;
    line.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text.at(i).unicode();
        // NEL (0x85) is tested here before the C1 range below drops 0x7F..0x9F, so it becomes a
        // blank instead of vanishing.
        const bool lineBreak = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\t' ||
                               c == 0x85 || c == 0x2028 || c == 0x2029;
        if (c == u'\r' && i + 1 < Text.size() && Text.at(i + 1) == u'\n')
            continue; // CR LF is one break: the LF gives the blank
        // Example: "a\r\nb\tc\x01" gives "a b c". CR LF and the tab each become one blank, and
        // 0x01 is dropped.
        if (lineBreak)
            line += u' ';
        else if (c >= 0x20 && (c < 0x7F || c > 0x9F))
            line += QChar(c);
    }
    return line;
}

QByteArray EncodeLines(const QStringList &Lines, int CodePage)
{
    const int cp = CodePage == 0 ? platform::codepage::ansiCodePage() : CodePage;
    QByteArray bytes;
    for (const QString &line : Lines) {
        bytes += platform::codepage::fromUnicode(line, cp);
        // Every line, the last one too, ends with CR LF; an empty list gives no bytes.
        bytes += "\r\n";
    }
    return bytes;
}

void WriteLinesFile(const QString &FileName, const QStringList &Lines, int CodePage)
{
    WriteBytesFile(FileName, EncodeLines(Lines, CodePage));
}

TLinesWriter::TLinesWriter(platform::hostfs::OutputFile &Out, const QString &FileName, int CodePage)
    : out_(Out), fileName_(FileName), codePage_(CodePage == 0 ? platform::codepage::ansiCodePage() : CodePage)
{}

void TLinesWriter::Add(const QString &Line)
{
    pending_ += platform::codepage::fromUnicode(Line, codePage_);
    pending_ += "\r\n";
    if (pending_.size() >= kWriterPiece)
        Finish();
}

void TLinesWriter::Finish()
{
    // An empty piece writes nothing, so a second Finish writes nothing more.
    if (!pending_.isEmpty() && !out_.write(pending_))
        RaiseNotWritten(fileName_, out_.error());
    pending_.resize(0); // the room is kept for the next piece
}
