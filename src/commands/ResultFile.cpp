#include "commands/ResultFile.h"

#include "inhouse/Exception.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"

#include <QSaveFile>

void WriteBytesFile(const QString &FileName, const QByteArray &Bytes)
{
    QString host = platform::hostfs::toHostPath(FileName);
    if (host.isEmpty())
        throw EFCreateError(QStringLiteral("Nelze vytvořit soubor %1.").arg(FileName));
    QSaveFile file(host);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size() || !file.commit())
        throw EFCreateError(QStringLiteral("Nelze vytvořit soubor %1. %2").arg(FileName, file.errorString()));
}

void WriteLinesFile(const QString &FileName, const QStringList &Lines, int CodePage)
{
    const int cp = CodePage == 0 ? platform::codepage::ansiCodePage() : CodePage;
    QByteArray bytes;
    for (const QString &line : Lines) {
        bytes += platform::codepage::fromUnicode(line, cp);
        bytes += "\r\n";
    }
    WriteBytesFile(FileName, bytes);
}
