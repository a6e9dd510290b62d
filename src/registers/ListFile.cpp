#include "registers/ListFile.h"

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
    return {LoadRequestList(bytes).Lines(), EncodingOf(bytes)};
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
