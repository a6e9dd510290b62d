#include "request/ResultFile.h"

#include "inhouse/Exception.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"

#include <cstring>

void RaiseWhenNotWritten(const QString &FileName, const platform::hostfs::Replaced &Result)
{
    if (!Result.ok())
        throw EFCreateError(QStringLiteral("Nelze vytvořit soubor \"%1\". %2")
                                .arg(FileName, QString::fromLocal8Bit(std::strerror(Result.error))));
}

void WriteBytesFile(const QString &FileName, const QByteArray &Bytes)
{
    RaiseWhenNotWritten(FileName,
                        platform::hostfs::replaceFile(FileName, [&Bytes](platform::hostfs::OutputFile &Out) {
                            return Out.write(Bytes);
                        }));
}

QByteArray EncodeLines(const QStringList &Lines, int CodePage)
{
    const int cp = CodePage == 0 ? platform::codepage::ansiCodePage() : CodePage;
    QByteArray bytes;
    for (const QString &line : Lines) {
        bytes += platform::codepage::fromUnicode(line, cp);
        bytes += "\r\n";
    }
    return bytes;
}

void WriteLinesFile(const QString &FileName, const QStringList &Lines, int CodePage)
{
    WriteBytesFile(FileName, EncodeLines(Lines, CodePage));
}
