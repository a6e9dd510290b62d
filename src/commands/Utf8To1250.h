#pragma once
// UTF-8 text to lines in code page 1250 (or another one the converter is given), a piece at a time, in memory
// of the piece's size: a byte-order mark at the start is skipped, every line end (CR, LF or CR LF) becomes CR
// LF and a last line without one gets it. What is not UTF-8 converts as QString::fromUtf8 reads it.
#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <cstdint>

class TUtf8To1250
{
public:
    explicit TUtf8To1250(int CodePage = 1250);
    // The converted bytes of the next piece; valid until the next call.
    [[nodiscard]] const QByteArray &Convert(QByteArrayView Piece);
    // What the end of the text adds.
    [[nodiscard]] const QByteArray &Finish();

private:
    [[nodiscard]] bool Fast(QByteArrayView Bytes);
    void Slow(QByteArrayView Bytes);
    void LineEnds(const QByteArray &Text);

    int codePage_;
    const std::uint8_t *table_;
    // Each piece alone; a mark at a piece's start is a character like any other.
    QStringDecoder decoder_{QStringConverter::Utf8,
                            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
    QByteArray joined_; // the tail of the last piece and this one
    QByteArray tail_;   // the start of a sequence whose rest is still to come
    QByteArray out_;
    bool first_ = true;
    bool afterCr_ = false;
    bool lineOpen_ = false;
};
