#pragma once
// The frames and texts of the card-payment terminal's serial protocol.
//
// Text exchanged with the terminal is held with one character per byte (Latin-1), so that the
// block check covers exactly the bytes on the line; what is shown or written for Zavex is read
// from those bytes in the ANSI code page (TerminalText).
#include <QString>
#include <QStringList>

namespace pos {
inline constexpr char16_t STX = 2;
inline constexpr char16_t ETX = 3;
inline constexpr char16_t EOT = 4;
inline constexpr char16_t ENQ = 5;
inline constexpr char16_t ACK = 6;
inline constexpr char16_t DLE = 16;
inline constexpr char16_t CR = 13;
} // namespace pos

// The block check: the XOR of the low 8 bits of every character, starting from 0.
[[nodiscard]] quint8 GetLRC(const QString &S);
// Value's shortest decimal text (general format, up to 15 significant digits, the locale's
// decimal separator), left-padded with "0" to Len characters; a longer text is not cut.
[[nodiscard]] QString NULSTR(int Len, double Value);

// Conversions of request values with the locale's number format; both raise EConvertError.
[[nodiscard]] double StrToFloat(const QString &S);
[[nodiscard]] int StrToInt(const QString &S);

// "978" for EUR (blanks around and letter case ignored), "203" for anything else.
[[nodiscard]] QString IsoMenaOf(const QString &Mena);
// The first message of an attempt: "Platba částky 1 234,50 Kč" for 123450 haléřů and no currency.
[[nodiscard]] QString AmountMessage(double CastkaVHal, const QString &Mena);

// STX, the payment request body with its ETX, and the body's block check.
[[nodiscard]] QString PaymentRequestFrame(double CastkaVHal, const QString &IsoMena);
// Bytes received from the terminal as text for the user and for Zavex.
[[nodiscard]] QString TerminalText(const QString &Received);

// What the terminal sent and was not taken yet, one character per byte. What is taken moves an
// offset instead of copying the rest, and the search for a frame's end goes on where it stopped,
// so the work stays linear in what arrives however many frames come at once.
class TPosInput
{
public:
    void Append(const QByteArray &Bytes);
    void Clear();
    [[nodiscard]] bool IsEmpty() const { return start_ == buffer_.size(); }
    [[nodiscard]] qsizetype Size() const { return buffer_.size() - start_; }
    // Nothing but blanks and control characters (SEmpty of the text).
    [[nodiscard]] bool IsBlank() const;
    // A frame's end (ETX) has arrived; AwaitingLrc: it is the last byte, its block check is not here.
    [[nodiscard]] bool HasEtx() { return FirstEtx() >= 0; }
    [[nodiscard]] bool AwaitingLrc() { return FirstEtx() == buffer_.size() - 1; }
    // Everything, taken.
    [[nodiscard]] QString TakeAll();

    enum class TFrame {
        NotFrame,  // it does not start with STX: Text is all of it, taken
        Unchecked, // no block check arrived: Text is the message up to its ETX or the end, all taken
        BadLrc,    // the block check differs: all is taken
        Checked,   // Text is the message; what follows its block check stays
    };
    // The message of the first frame, without STX, ETX and block check.
    [[nodiscard]] TFrame TakeFrame(QString *Text);

private:
    [[nodiscard]] qsizetype FirstEtx(); // absolute index, -1 when none yet

    QByteArray buffer_;
    qsizetype start_ = 0;   // the first byte not taken
    qsizetype scanned_ = 0; // bytes before this hold no ETX (from start_ on)
};

// What the final result message ("RSC...", without STX, ETX and block check) says.
struct TPosResult
{
    bool Accepted = false; // result code "00"
    QString Message;       // "Platba přijata", "Zamítnutá transakce", ...
    QString ResultMessage; // the result lines for the result file, each ended by CR LF
};
[[nodiscard]] TPosResult EvaluateResult(const QString &Text);

// The lines of the result file: the status and the result lines as one entry, so that an empty
// line follows them.
[[nodiscard]] QStringList ResultFileLines(bool Success, const QString &ResultMessage);
