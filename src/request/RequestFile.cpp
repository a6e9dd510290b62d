#include "request/RequestFile.h"

#include "platform/codepage.h"

#include <algorithm>

namespace {

constexpr qint64 PieceSize = 1 << 20;

// Decodes a request's bytes piece by piece into one text; the first NUL ends it.
class RequestDecoder
{
public:
    // Head: the first bytes of the file (all of it when it is shorter than a piece). Returns
    // how many of them are the byte-order mark.
    qsizetype begin(QByteArrayView Head)
    {
        if (Head.startsWith("\xEF\xBB\xBF")) {
            // An initial mark after the one that chose the encoding is a character of the text.
            decoder_.emplace(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            return 3;
        }
        if (Head.startsWith("\xFF\xFE") || Head.startsWith("\xFE\xFF")) {
            decoder_.emplace(Head.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            utf16_ = true;
            return 2;
        }
        codePage_ = platform::codepage::ansiCodePage();
        return 0;
    }
    // How many characters a file of that many bytes gives at most, for the text's room.
    [[nodiscard]] qint64 charactersAtMost(qint64 Bytes) const { return utf16_ ? Bytes / 2 : Bytes; }
    // Adds a piece; false once the text has ended (a NUL came).
    bool add(QByteArrayView Piece, QString &Text)
    {
        const qsizetype from = Text.size();
        if (decoder_)
            Text.append(decoder_->decode(Piece));
        else
            Text.append(platform::codepage::toUnicode(QByteArray::fromRawData(Piece.data(), Piece.size()),
                                                      codePage_));
        const qsizetype nul = Text.indexOf(QChar(0), from);
        if (nul < 0)
            return true;
        Text.truncate(nul);
        ended_ = true;
        return false;
    }
    // After the last piece: a character left unfinished is an invalid one.
    void finish(QString &Text) const
    {
        if (!ended_ && decoder_ && decoder_->pending())
            Text.append(QChar::ReplacementCharacter);
    }

private:
    std::optional<TPieceDecoder> decoder_;
    bool utf16_ = false;
    int codePage_ = 0;
    bool ended_ = false;
};

// Fills Buffer as far as the file allows: the bytes read, -1 on a failure.
qint64 ReadPiece(const TReadBytes &Read, QByteArray &Buffer)
{
    qint64 filled = 0;
    while (filled < Buffer.size()) {
        const qint64 n = Read(Buffer.data() + filled, Buffer.size() - filled);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}

} // namespace

std::optional<TStringList> ReadRequestList(const TReadBytes &Read, qint64 SizeHint)
{
    QByteArray buffer(std::clamp<qint64>(SizeHint, 16, PieceSize), Qt::Uninitialized);
    qint64 n = ReadPiece(Read, buffer);
    if (n < 0)
        return std::nullopt;
    RequestDecoder decoder;
    const qsizetype mark = decoder.begin(QByteArrayView(buffer.constData(), n));
    QString text;
    text.reserve(decoder.charactersAtMost(std::max(SizeHint, n) - mark));
    bool more = decoder.add(QByteArrayView(buffer.constData() + mark, n - mark), text);
    while (more && n == buffer.size()) {
        n = ReadPiece(Read, buffer);
        if (n < 0)
            return std::nullopt;
        more = n > 0 && decoder.add(QByteArrayView(buffer.constData(), n), text);
    }
    decoder.finish(text);
    text.squeeze();
    return TStringList::FromText(std::move(text));
}

QString DecodeRequestText(const QByteArray &bytes)
{
    RequestDecoder decoder;
    const qsizetype mark = decoder.begin(bytes);
    QString text;
    if (decoder.add(QByteArrayView(bytes).sliced(mark), text))
        decoder.finish(text);
    return text;
}

QString DecodeWholeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        return decoder.decode(bytes.mid(2));
    }
    return platform::codepage::fromAnsi(bytes);
}

TStringList ParseRequestText(const QString &text)
{
    return TStringList::FromText(text);
}
