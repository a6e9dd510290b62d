#pragma once
// How a request file's bytes become the request list: a byte-order mark (UTF-8, UTF-16 LE/BE)
// picks the encoding and is dropped, otherwise the ANSI code page; the first NUL ends the text;
// CR, LF and CR LF end lines; a line end at the very end adds no empty line.
#include "request/TessvarUtils.h"

#include <QByteArray>
#include <QStringDecoder>

#include <functional>
#include <optional>

// A stateful decoder for a text that comes in pieces, which tells whether it holds the start of
// a character that the next piece would finish: at the end of the text that is an invalid one.
class TPieceDecoder : public QStringDecoder
{
public:
    using QStringDecoder::QStringDecoder;
    [[nodiscard]] bool pending() const { return state.remainingChars != 0; }
};

[[nodiscard]] QString DecodeRequestText(const QByteArray &bytes);
// The same decoding with nothing cut: a NUL stays in the text.
[[nodiscard]] QString DecodeWholeText(const QByteArray &bytes);
[[nodiscard]] TStringList ParseRequestText(const QString &text);
[[nodiscard]] inline TStringList LoadRequestList(const QByteArray &bytes)
{
    return ParseRequestText(DecodeRequestText(bytes));
}

// Up to Size bytes into Data: how many, 0 at the end, -1 on a failure.
using TReadBytes = std::function<qint64(char *Data, qint64 Size)>;
// The request list of a file read through Read in pieces, each decoded as it comes, so that at
// the peak the list's characters and one piece are held, not the file's bytes besides;
// SizeHint is the file's size. Nothing when a read fails.
[[nodiscard]] std::optional<TStringList> ReadRequestList(const TReadBytes &Read, qint64 SizeHint);
