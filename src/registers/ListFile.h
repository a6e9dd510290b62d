#pragma once
// The partner lists that Zavex hands to the register checks, and the files written beside them.
// A list is read by its byte-order mark (UTF-8, UTF-16), else in the ANSI code page; CR, LF and
// CR LF end lines.
#include "request/FileRead.h"
#include "request/RequestFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

enum class TListEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct TListFile
{
    QStringList Lines;
    TListEncoding Encoding = TListEncoding::Ansi; // as the file was read
};

// A list read one line at a time: whatever its length, what is held is one piece of the file and
// the line in hand. The list comes from outside, so a line is bounded (kMaxLine characters).
class TListReader
{
public:
    static constexpr qsizetype kMaxLine = 1 << 16;
    // Raises EFOpenError when the file cannot be opened, EInOutError when it cannot be read.
    explicit TListReader(const QString &FileName);
    // The next line; false after the last. Raises EInOutError when the file cannot be read, or
    // the line holds a NUL or is longer than kMaxLine: such a list is not read at all.
    [[nodiscard]] bool Next(QString &Line);
    [[nodiscard]] TListEncoding Encoding() const { return encoding_; }

private:
    // Reads and decodes the next piece of the file behind what is left of the text.
    void ReadPiece();
    void Decode(QByteArrayView Piece, bool Last);
    [[noreturn]] void Refuse(const QString &Why) const;

    QString name_;
    TInputFile file_;
    TListEncoding encoding_ = TListEncoding::Ansi;
    std::optional<TPieceDecoder> decoder_; // none: the ANSI code page
    int codePage_ = 0;
    QByteArray piece_;
    QString text_;          // decoded and not yet given out
    qsizetype at_ = 0;      // where the next line begins in text_
    qsizetype scanned_ = 0; // up to where text_ is known to hold no line end
    bool ended_ = false;    // the whole file is in text_
    bool skipLf_ = false;   // the last line ended with CR: a LF right after it belongs to that end
    qint64 given_ = 0;      // lines given out
};

// The whole list. Raises as TListReader: a list is read whole or not at all.
[[nodiscard]] TListFile LoadListFile(const QString &FileName);
// Replaces the file with the lines, each followed by CR LF, in Encoding (with its byte-order mark
// for the Unicode ones); no lines give an empty file. Raises EFCreateError.
void SaveListFile(const QString &FileName, const QStringList &Lines,
                  TListEncoding Encoding = TListEncoding::Ansi);

// The list's name with its extension replaced (or added): the verdicts of CHECKPLATCE and the
// published accounts.
[[nodiscard]] QString DicFileName(const QString &ListFileName);
[[nodiscard]] QString UctFileName(const QString &ListFileName);
