#include "registers/ListFile.h"

#include "inhouse/Exception.h"
#include "inhouse/uZUtils.h"
#include "request/FileRead.h"
#include "request/RequestFile.h"
#include "request/ResultFile.h"

#include <QStringEncoder>

namespace {

TListEncoding EncodingOf(const QByteArray &Bytes)
{
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return TListEncoding::Utf8;
    if (Bytes.startsWith("\xFF\xFE"))
        return TListEncoding::Utf16LE;
    if (Bytes.startsWith("\xFE\xFF"))
        return TListEncoding::Utf16BE;
    return TListEncoding::Ansi;
}

QByteArray Encode(const QString &Text, TListEncoding Encoding)
{
    switch (Encoding) {
    case TListEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    case TListEncoding::Utf16LE:
    case TListEncoding::Utf16BE: {
        QStringEncoder encoder(Encoding == TListEncoding::Utf16LE ? QStringEncoder::Utf16LE
                                                                  : QStringEncoder::Utf16BE,
                               QStringEncoder::Flag::WriteBom);
        return encoder.encode(Text);
    }
    case TListEncoding::Ansi:
        break;
    }
    return {};
}

} // namespace

TListFile LoadListFile(const QString &FileName)
{
    const QByteArray bytes = ReadWholeFile(FileName);
    const QString text = DecodeWholeText(bytes);
    // A request ends at its first NUL; a list that did so would be written back without the
    // lines after it.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        throw EInOutError(
            QStringLiteral("Seznam \"%1\" nelze přečíst celý: na řádku %2 je znak NUL. "
                           "Soubor zůstal beze změny.")
                .arg(FileName)
                .arg(ParseRequestText(text.left(nul)).Count() +
                     (nul == 0 || text.at(nul - 1) == u'\n' || text.at(nul - 1) == u'\r' ? 1 : 0)));
    return {ParseRequestText(text).Lines(), EncodingOf(bytes)};
}

void SaveListFile(const QString &FileName, const QStringList &Lines, TListEncoding Encoding)
{
    if (Encoding == TListEncoding::Ansi) {
        WriteLinesFile(FileName, Lines);
        return;
    }
    QString text;
    for (const QString &line : Lines)
        text += line + QStringLiteral("\r\n");
    WriteBytesFile(FileName, Encode(text, Encoding));
}

QString DicFileName(const QString &ListFileName)
{
    return ChangeFileExt(ListFileName, QStringLiteral(".DIC"));
}

QString UctFileName(const QString &ListFileName)
{
    return ChangeFileExt(ListFileName, QStringLiteral(".UCT"));
}
