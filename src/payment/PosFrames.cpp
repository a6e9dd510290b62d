/*
 * Builds the terminal's outgoing frames and parses what comes back, with every text held one
 * character per byte. A request frame is STX, the body ending in ETX, and the XOR block check of
 * that body. Incoming bytes collect in TPosInput, and TakeFrame checks the same XOR over the bytes
 * after STX up to and including ETX. EvaluateResult reads fixed positions of the final result
 * message and turns them into "#KEY=value#" lines, each ended by CR LF. Number conversions use the
 * locale's decimal separator and raise EConvertError on bad input.
 */
#include "payment/PosFrames.h"

#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "platform/codepage.h"
#include "request/ResultFile.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Digits of |Value| rounded to Precision significant digits without trailing zeros, and the
// exponent that puts the decimal point before the first digit (Value = 0.ddd * 10^Exponent).
QString significantDigits(double Value, int Precision, int *Exponent)
{
    // For 1234.5 and Precision 15 this gives "1.23450000000000e+03", so digits becomes
    // "123450000000000" and Exponent is 3 + 1 = 4.
    const QString scientific = QString::number(std::fabs(Value), 'e', Precision - 1); // d.ddde+XX
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    QString digits = scientific.left(e).remove(QLatin1Char('.'));
    *Exponent = scientific.mid(e + 1).toInt() + 1;
    // Trailing zeros go but one digit always stays, so "123450000000000" ends as "12345".
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits;
}

// The general format of the class library: fixed notation unless the number has more than
// Precision digits before the decimal point or is below 0.0001; then "1.5E20", "1E-5".
QString generalText(double Value, int Precision)
{
    // Both 0 and -0 compare equal to zero here, so neither gets a sign or an exponent.
    if (Value == 0)
        return QStringLiteral("0");
    const QString point = QLocale().decimalPoint();
    int exponent = 0;
    const QString digits = significantDigits(Value, Precision, &exponent);
    QString text = Value < 0 ? QStringLiteral("-") : QString();
    // A number needs exponent > Precision to have more digits before the point than Precision
    // allows, and 0.0000ddd has exponent -4. So 1.5e20 (exponent 21) gives "1.5E20" and 1e-5
    // (exponent -4) gives "1E-5".
    if (exponent > Precision || exponent < -3) {
        text += digits.left(1);
        if (digits.size() > 1)
            text += point + digits.mid(1);
        return text + QLatin1Char('E') + QString::number(exponent - 1);
    }
    // For 0.05, digits is "5" and exponent is -1, so the text is "0", the point, one "0" and "5":
    // "0.05".
    if (exponent <= 0)
        return text + QLatin1Char('0') + point + QString(-exponent, QLatin1Char('0')) + digits;
    // For 1500, digits is "15" and exponent is 4, so it is padded to "1500". For 1234.5 the first
    // 4 digits come before the point and ".5" follows.
    text += digits.left(exponent).leftJustified(exponent, QLatin1Char('0'));
    if (digits.size() > exponent)
        text += point + digits.mid(exponent);
    return text;
}

} // namespace

quint8 GetLRC(const QString &S)
{
    quint8 lrc = 0;
    // Frame text is Latin-1, so the low 8 bits are exactly the byte on the line.
    for (const QChar c : S)
        lrc ^= static_cast<quint8>(c.unicode() & 0xFF);
    return lrc;
}

QString NULSTR(int Len, double Value)
{
    // For an amount of 123450 haléřů and Len 12 this gives "000000123450".
    return SPadL(generalText(Value, 15), Len, QLatin1Char('0'));
}

double StrToFloat(const QString &S)
{
    const QString point = QRegularExpression::escape(QLocale().decimalPoint());
    static const QString pattern = QStringLiteral("^\\s*[+-]?(\\d+(%1\\d*)?|%1\\d+)([eE][+-]?\\d+)?\\s*$");
    const QRegularExpression number(pattern.arg(point));
    bool ok = number.match(S).hasMatch();
    double value = 0;
    if (ok)
        value = S.trimmed().replace(QLocale().decimalPoint(), QStringLiteral(".")).toDouble(&ok);
    // Text that matches but overflows, such as "1e999", is not finite and is rejected too.
    if (!ok || !std::isfinite(value))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(S));
    return value;
}

int StrToInt(const QString &S)
{
    // Leading blanks are allowed but trailing ones are not. A value out of int range fails in
    // toInt and raises the same error.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+$"));
    bool ok = number.match(S).hasMatch();
    const int value = ok ? S.trimmed().toInt(&ok) : 0;
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return value;
}

QString IsoMenaOf(const QString &Mena)
{
    return SUpper(STrim(Mena)) == QLatin1String("EUR") ? QStringLiteral("978") : QStringLiteral("203");
}

QString AmountMessage(double CastkaVHal, const QString &Mena)
{
    return QStringLiteral("Platba částky ") + QLocale().toString(CastkaVHal / 100, 'f', 2) +
           QLatin1Char(' ') + (SEmpty(Mena) ? QStringLiteral("Kč") : Mena);
}

QString PaymentRequestFrame(double CastkaVHal, const QString &IsoMena)
{
    // The amount fills a 12-character field, so the body's layout holds only while NULSTR's text
    // is no longer than 12.
    const QString body = QStringLiteral("RQV010000") + QString(6, QLatin1Char(' ')) + NULSTR(12, CastkaVHal) +
                         QStringLiteral("000000000000") + IsoMena + QStringLiteral("0000") + QChar(pos::ETX);
    // The block check is taken over the body with its ETX. As a character below 256 it leaves
    // toLatin1 as that single byte.
    return QChar(pos::STX) + body + QChar(char16_t{GetLRC(body)});
}

void TPosInput::Append(const QByteArray &Bytes)
{
    // Compaction waits until the taken part is at least half the buffer. With 100 bytes and start_
    // at 60, 60 bytes go and the 40 left move to the front.
    if (start_ > 0 && start_ >= buffer_.size() / 2) { // the taken half goes: copied once, amortised
        buffer_.remove(0, start_);
        // scanned_ is an absolute index, so it shifts with the bytes to keep pointing at the same
        // one.
        scanned_ -= start_;
        start_ = 0;
    }
    buffer_.append(Bytes);
}

void TPosInput::Clear()
{
    buffer_.clear();
    start_ = scanned_ = 0;
}

bool TPosInput::IsBlank() const
{
    for (qsizetype i = start_; i < buffer_.size(); ++i) {
        if (static_cast<unsigned char>(buffer_.at(i)) > 0x20)
            return false;
    }
    return true;
}

qsizetype TPosInput::FirstEtx()
{
    // After a frame is taken, start_ can be past scanned_. With no ETX found, scanned_ moves to
    // the end so that the next call searches only new bytes; with one found, it stays on that ETX
    // so repeated calls find it at once.
    scanned_ = std::max(scanned_, start_);
    const qsizetype etx = buffer_.indexOf(char(pos::ETX), scanned_);
    scanned_ = etx >= 0 ? etx : buffer_.size();
    return etx;
}

QString TPosInput::TakeAll()
{
    const QString all = QString::fromLatin1(buffer_.constData() + start_, Size());
    Clear();
    return all;
}

TPosInput::TFrame TPosInput::TakeFrame(QString *Text)
{
    // An empty buffer also lands here and gives an empty Text.
    if (IsEmpty() || buffer_.at(start_) != char(pos::STX)) {
        *Text = TakeAll();
        return TFrame::NotFrame;
    }
    const qsizetype etx = FirstEtx();
    // When ETX is the last byte, its block check has not arrived.
    if (etx < 0 || etx + 1 == buffer_.size()) { // no end, or no block check after it
        *Text = QString::fromLatin1(buffer_.constData() + start_ + 1,
                                    (etx < 0 ? buffer_.size() : etx) - start_ - 1);
        Clear();
        return TFrame::Unchecked;
    }
    quint8 lrc = 0;
    for (qsizetype i = start_ + 1; i <= etx; ++i)
        lrc ^= static_cast<quint8>(buffer_.at(i));
    if (static_cast<quint8>(buffer_.at(etx + 1)) != lrc) {
        Text->clear();
        Clear();
        return TFrame::BadLrc;
    }
    *Text = QString::fromLatin1(buffer_.constData() + start_ + 1, etx - start_ - 1);
    // This skips ETX and its block check; clearing the buffer when nothing is left brings the
    // offsets back to zero.
    start_ = etx + 2;
    if (start_ == buffer_.size())
        Clear();
    return TFrame::Checked;
}

QString TerminalText(const QString &Received)
{
    // toLatin1 gives back the received bytes unchanged because each character holds one byte.
    return platform::codepage::fromAnsi(Received.toLatin1());
}

namespace {

QString resultLine(const QString &Key, const QString &Value)
{
    return QLatin1Char('#') + Key + QLatin1Char('=') + OneLine(Value) + QStringLiteral("#\r\n");
}

QString messageOf(const QString &Code)
{
    if (Code == QLatin1String("00"))
        return QStringLiteral("Platba přijata");
    if (Code == QLatin1String("01"))
        return QStringLiteral("Zamítnutá transakce");
    if (Code == QLatin1String("02"))
        return QStringLiteral("Zpracování neproběhlo");
    if (Code == QLatin1String("03"))
        return QStringLiteral("Chybná vstupní data");
    return QStringLiteral("Chybný výsledek zpracování");
}

QString cardTypeOf(const QString &Code)
{
    static const char *const names[] = {"VISA", "MasterCard", "Diner", "JCB", "AmEx"};
    for (int i = 0; i < 5; ++i) {
        // Only "00" to "04" are named; any other code reads as "neznámá".
        if (Code == QStringLiteral("0%1").arg(i))
            return QLatin1String(names[i]);
    }
    return QStringLiteral("neznámá");
}

// The card number: the n characters from position 76, n read from positions 74-75; empty
// when the terminal gave none ("00"), and also when the length field is missing or no number,
// so that an accepted payment still reaches Zavex.
QString cardNumberLine(const QString &Text)
{
    const QString length = SSubstr(Text, 74, 2);
    if (length == QLatin1String("00"))
        return {};
    try {
        // A length field that StrToInt rejects raises EConvertError, and the catch below drops the
        // card number line.
        return resultLine(QStringLiteral("CISKARTY"), TerminalText(SSubstr(Text, 76, StrToInt(length))));
    } catch (const EConvertError &) {
        return {};
    }
}

} // namespace

TPosResult EvaluateResult(const QString &Text)
{
    TPosResult r;
    // A code other than "00" yields just the VYSLEDEK and VYSLTXT lines, because of the return
    // below.
    const QString code = SSubstr(Text, 4, 2);
    r.Accepted = code == QLatin1String("00");
    r.Message = messageOf(code);
    r.ResultMessage = resultLine(QStringLiteral("VYSLEDEK"), TerminalText(code)) +
                      resultLine(QStringLiteral("VYSLTXT"), r.Message);
    if (!r.Accepted)
        return r;
    const auto field = [&Text](int From, int Count) { return TerminalText(SSubstr(Text, From, Count)); };
    r.ResultMessage += resultLine(QStringLiteral("TERMINAL"), field(6, 8)) +
                       resultLine(QStringLiteral("TYPKARTY"), cardTypeOf(SSubstr(Text, 19, 2))) +
                       resultLine(QStringLiteral("AUTHCODE"), field(27, 6)) +
                       resultLine(QStringLiteral("DATUM"), field(33, 8)) +
                       resultLine(QStringLiteral("CAS"), field(41, 6)) + cardNumberLine(Text);
    return r;
}

QStringList ResultFileLines(bool Success, const QString &ResultMessage)
{
    return {Success ? QStringLiteral("RESULT=OK") : QStringLiteral("RESULT=CANCEL"), ResultMessage};
}
