#include "commands/Utf8To1250.h"

#include "platform/codepage.h"

#include <algorithm>

namespace {

// The bytes at the end that start a UTF-8 sequence whose rest is still to come.
qsizetype IncompleteTail(QByteArrayView Bytes)
{
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, Bytes.size()); ++back) {
        const auto c = static_cast<unsigned char>(Bytes[Bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

TUtf8To1250::TUtf8To1250(int CodePage)
    : codePage_(CodePage), table_(platform::codepage::fromUnicodeTable(CodePage))
{}

const QByteArray &TUtf8To1250::Convert(QByteArrayView Piece)
{
    QByteArrayView bytes = Piece;
    if (!tail_.isEmpty()) {
        joined_ = tail_ + Piece;
        bytes = joined_;
    }
    if (first_ && bytes.size() >= 3) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        first_ = false;
    }
    const qsizetype complete = bytes.size() - IncompleteTail(bytes);
    const QByteArray tail = bytes.sliced(complete).toByteArray();
    bytes.truncate(complete);
    const bool afterCr = afterCr_, lineOpen = lineOpen_;
    if (!Fast(bytes)) {
        afterCr_ = afterCr;
        lineOpen_ = lineOpen;
        Slow(bytes);
    }
    tail_ = tail;
    return out_;
}

const QByteArray &TUtf8To1250::Finish()
{
    Slow(tail_);
    tail_.clear();
    if (lineOpen_)
        out_ += "\r\n";
    return out_;
}

// Valid UTF-8 straight to code page 1250; false at the first byte that is not UTF-8.
bool TUtf8To1250::Fast(QByteArrayView Bytes)
{
    out_.resize(Bytes.size() * 2);
    char *o = out_.data();
    const auto *p = reinterpret_cast<const unsigned char *>(Bytes.data());
    const auto *const end = p + Bytes.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            if (c == '\r' || (c == '\n' && !afterCr_)) {
                *o++ = '\r';
                *o++ = '\n';
            } else if (c != '\n') {
                *o++ = char(c);
            }
            afterCr_ = c == '\r';
            lineOpen_ = c != '\r' && c != '\n';
            ++p;
            continue;
        }
        char32_t cp = 0;
        int length = 0;
        if ((c & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            cp = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
            length = cp >= 0x80 ? 2 : 0;
        } else if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            length = cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
        } else if ((c & 0xF8) == 0xF0 && end - p >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
                   (p[3] & 0xC0) == 0x80) {
            cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                 (p[3] & 0x3F);
            length = cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
        }
        if (length == 0)
            return false;
        const std::uint8_t b = cp < 0x10000 ? table_[cp] : 0; // beyond the BMP: one '?'
        *o++ = b ? char(b) : '?';
        afterCr_ = false;
        lineOpen_ = true;
        p += length;
    }
    out_.truncate(o - out_.constData());
    return true;
}

// Through Qt's reading of UTF-8, for a piece with bytes that are not UTF-8.
void TUtf8To1250::Slow(QByteArrayView Bytes)
{
    LineEnds(platform::codepage::fromUnicode(decoder_(Bytes), codePage_));
}

void TUtf8To1250::LineEnds(const QByteArray &Text)
{
    out_.clear();
    for (const char c : Text) {
        if (c == '\r' || (c == '\n' && !afterCr_))
            out_.append("\r\n", 2);
        else if (c != '\n')
            out_.append(c);
        afterCr_ = c == '\r';
        lineOpen_ = c != '\r' && c != '\n';
    }
}
