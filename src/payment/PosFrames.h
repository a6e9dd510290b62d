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
