#pragma once
// How a request file's bytes become the request list: a byte-order mark (UTF-8, UTF-16 LE/BE)
// picks the encoding and is dropped, otherwise the ANSI code page; the first NUL ends the text;
// CR, LF and CR LF end lines; a line end at the very end adds no empty line.
#include "request/TessvarUtils.h"

#include <QByteArray>

[[nodiscard]] QString DecodeRequestText(const QByteArray &bytes);
// The same decoding with nothing cut: a NUL stays in the text.
[[nodiscard]] QString DecodeWholeText(const QByteArray &bytes);
[[nodiscard]] TStringList ParseRequestText(const QString &text);
[[nodiscard]] inline TStringList LoadRequestList(const QByteArray &bytes)
{
    return ParseRequestText(DecodeRequestText(bytes));
}
