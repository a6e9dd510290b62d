#include "registers/ListFile.h"

#include "inhouse/Exception.h"
#include "inhouse/uZUtils.h"
#include "platform/codepage.h"
#include "request/ResultFile.h"

#include <QStringEncoder>

namespace {

constexpr qint64 kPieceBytes = 1 << 16;

TListEncoding EncodingOf(QByteArrayView Head)
{
    if (Head.startsWith("\xEF\xBB\xBF"))
        return TListEncoding::Utf8;
    if (Head.startsWith("\xFF\xFE"))
        return TListEncoding::Utf16LE;
    if (Head.startsWith("\xFE\xFF"))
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

bool IsLineEnd(QChar C)
{
    return C == u'\r' || C == u'\n';
}

} // namespace

TListReader::TListReader(const QString &FileName) : name_(FileName), file_(FileName)
{
    piece_.resize(kPieceBytes);
    const qint64 n = file_.Read(piece_.data(), piece_.size());
    const QByteArrayView head(piece_.constData(), n);
    encoding_ = EncodingOf(head);
    qsizetype mark = 0;
    switch (encoding_) {
    case TListEncoding::Utf8:
        decoder_.emplace(QStringDecoder::Utf8);
        mark = 3;
        break;
    case TListEncoding::Utf16LE:
    case TListEncoding::Utf16BE:
        decoder_.emplace(encoding_ == TListEncoding::Utf16LE ? QStringDecoder::Utf16LE
                                                             : QStringDecoder::Utf16BE);
        mark = 2;
        break;
    case TListEncoding::Ansi:
        codePage_ = platform::codepage::ansiCodePage();
        break;
    }
    Decode(head.sliced(mark), n < piece_.size());
}

void TListReader::Decode(QByteArrayView Piece, bool Last)
{
    if (decoder_)
        text_.append(decoder_->decode(Piece));
    else
        text_.append(
            platform::codepage::toUnicode(QByteArray::fromRawData(Piece.data(), Piece.size()), codePage_));
    ended_ = Last;
    if (Last && decoder_ && decoder_->pending())
        text_.append(QChar::ReplacementCharacter); // a character the file left unfinished
}

void TListReader::ReadPiece()
{
    text_.remove(0, at_);
    scanned_ -= at_;
    at_ = 0;
    const qint64 n = file_.Read(piece_.data(), piece_.size());
    Decode(QByteArrayView(piece_.constData(), n), n < piece_.size());
}

void TListReader::Refuse(const QString &Why) const
{
    throw EInOutError(
        QStringLiteral("Seznam \"%1\" nelze přečíst celý: %2. Soubor zůstal beze změny.").arg(name_, Why));
}

bool TListReader::Next(QString &Line)
{
    for (;;) {
        if (skipLf_ && at_ < text_.size()) {
            skipLf_ = false;
            if (text_.at(at_) == u'\n')
                ++at_;
            scanned_ = std::max(scanned_, at_);
        }
        qsizetype end = scanned_;
        while (end < text_.size() && !IsLineEnd(text_.at(end)))
            ++end;
        scanned_ = end;
        const bool complete = end < text_.size();
        if (end - at_ > kMaxLine)
            Refuse(QStringLiteral("řádek %1 je delší než %2 znaků").arg(given_ + 1).arg(kMaxLine));
        if (complete || (ended_ && !skipLf_)) {
            if (!complete && at_ == end)
                return false; // a line end at the very end adds no empty line
            Line = text_.mid(at_, end - at_);
            if (Line.contains(QChar(0)))
                Refuse(QStringLiteral("na řádku %1 je znak NUL").arg(given_ + 1));
            ++given_;
            skipLf_ = complete && text_.at(end) == u'\r';
            at_ = complete ? end + 1 : end;
            scanned_ = at_;
            return true;
        }
        if (ended_) { // a CR was the file's last character
            skipLf_ = false;
            continue;
        }
        ReadPiece();
    }
}

TListFile LoadListFile(const QString &FileName)
{
    TListReader reader(FileName);
    TListFile list{{}, reader.Encoding()};
    QString line;
    while (reader.Next(line))
        list.Lines.append(line);
    return list;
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
