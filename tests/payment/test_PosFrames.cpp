// Frames, number texts and result lines of the payment terminal's protocol.
#include "inhouse/Exception.h"
#include "payment/PosFrames.h"
#include "platform/environment.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

class PosFramesTest : public ::testing::Test
{
protected:
    // The Czech locale makes the comma the decimal separator for the amount and number tests.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

QString L(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// An "RSC" text with the fields at their positions.
QString rsc(const char *code, const char *cardType, const QString &cardNumberPart)
{
    // Fields at fixed offsets with a two-character code: code at 3, terminal at 5, card type at
    // 18, authorization code at 26, date at 32, time at 40, and the card number part at 73, which
    // starts with its two-digit length.
    return L("RSC") + L(code) + L("TERM0001") + L("xxxxx") + L(cardType) + L("yyyyyy") + L("A1B2C3") +
           L("20261212") + L("171500") + QString(27, QLatin1Char('z')) + cardNumberPart;
}

} // namespace

TEST_F(PosFramesTest, BlockCheckIsTheXorOfEveryCharactersLowByte)
{
    EXPECT_EQ(GetLRC(QString()), 0);
    EXPECT_EQ(GetLRC(L("A")), 0x41);
    // Equal bytes cancel in the XOR, so "AA" gives 0 like the empty string.
    EXPECT_EQ(GetLRC(L("AA")), 0);
    EXPECT_EQ(GetLRC(QString(QChar(0x0161))), 0x61); // only the low 8 bits count
}

TEST_F(PosFramesTest, PaymentRequestOf12345CrownsIsTheDocumentedFrame)
{
    const QString body = L("RQV010000      000000012345000000000000") + L("2030000\x03");
    // STX, then the body ending in ETX, then the check character 'g', which is 103, the XOR of the
    // body.
    EXPECT_EQ(PaymentRequestFrame(12345, L("203")), QChar(2) + body + QChar(u'g'));
    EXPECT_EQ(GetLRC(body), 103);
}

TEST_F(PosFramesTest, AmountFieldIsTheShortestNumberTextPaddedWithZeros)
{
    const struct
    {
        double value;
        const char *field;
    } cases[] = {
        {12345, "000000012345"},   {0, "000000000000"},       {1234567890123, "1234567890123"},
        {12345.5, "0000012345,5"}, {1e14, "100000000000000"}, {1e15, "000000001E15"},
        {0.001, "00000000,001"},   {0.00001, "000000001E-5"}, {-5, "0000000000-5"},
    };
    // Twelve characters padded with zeros on the left; longer texts are not cut, 1e15 switches to
    // exponent form, and for -5 the zeros come before the minus sign.
    for (const auto &c : cases)
        EXPECT_EQ(NULSTR(12, c.value), QString::fromUtf8(c.field)) << c.value;
    // A 13-digit amount makes the body one character longer.
    EXPECT_EQ(PaymentRequestFrame(1234567890123, L("978")).size(), 1 + 47 + 1 + 1); // STX, body, ETX, check
}

TEST_F(PosFramesTest, EuroIsSentAs978AndEveryOtherCurrencyAs203)
{
    const struct
    {
        const char *mena;
        const char *iso;
    } cases[] = {{"EUR", "978"}, {"eur", "978"}, {"  Eur ", "978"}, {"", "203"},
                 {"Kč", "203"},  {"USD", "203"}, {"EURO", "203"}};
    for (const auto &c : cases)
        EXPECT_EQ(IsoMenaOf(QString::fromUtf8(c.mena)), QLatin1String(c.iso)) << c.mena;
}

TEST_F(PosFramesTest, FirstMessageShowsTheAmountInCrownsWithTheLocalesSeparators)
{
    const QString group = QLocale().groupSeparator();
    // The amount is in hundredths: 12345 is shown as 123,45, an empty currency is shown as Kč, and
    // any other currency is shown as given.
    EXPECT_EQ(AmountMessage(12345, QString()), QStringLiteral("Platba částky 123,45 Kč"));
    EXPECT_EQ(AmountMessage(123450, QString()),
              QStringLiteral("Platba částky 1") + group + QStringLiteral("234,50 Kč"));
    EXPECT_EQ(AmountMessage(100, QStringLiteral("eur")), QStringLiteral("Platba částky 1,00 eur"));
    EXPECT_EQ(AmountMessage(5, QStringLiteral("USD")), QStringLiteral("Platba částky 0,05 USD"));
}

TEST_F(PosFramesTest, AmountsAreReadWithTheLocalesDecimalSeparatorOnly)
{
    EXPECT_EQ(StrToFloat(L("12345")), 12345);
    EXPECT_EQ(StrToFloat(L(" 123,5 ")), 123.5);
    EXPECT_EQ(StrToFloat(L("-1E3")), -1000);
    // Rejected: empty text, a point, a group separator, letters, inf or nan, trailing text, and
    // 1e999, which is out of range.
    for (const char *bad : {"", "12.5", "1 234", "abc", "inf", "nan", "12,5Kč", "1e999"})
        EXPECT_THROW((void)StrToFloat(QString::fromUtf8(bad)), EConvertError) << bad;
    EXPECT_EQ(StrToInt(L("3")), 3);
    // The same conversion fails with the message that the dialog test shows for PORT=COM3.
    EXPECT_THROW((void)StrToInt(L("COM3")), EConvertError);
}

TEST_F(PosFramesTest, AcceptedPaymentGivesEveryFieldAndTheCardNumber)
{
    // Length 16 takes the 16 characters that follow, and the trailing "tail" is left out.
    const TPosResult r = EvaluateResult(rsc("00", "01", L("16") + L("4111********1111") + L("tail")));
    EXPECT_TRUE(r.Accepted);
    EXPECT_EQ(r.Message, QStringLiteral("Platba přijata"));
    EXPECT_EQ(r.ResultMessage,
              QStringLiteral("#VYSLEDEK=00#\r\n#VYSLTXT=Platba přijata#\r\n#TERMINAL=TERM0001#\r\n"
                             "#TYPKARTY=MasterCard#\r\n#AUTHCODE=A1B2C3#\r\n#DATUM=20261212#\r\n"
                             "#CAS=171500#\r\n#CISKARTY=4111********1111#\r\n"));
}

TEST_F(PosFramesTest, CardTypesAndCardNumberLengths)
{
    const struct
    {
        const char *type;
        const char *name;
    } types[] = {{"00", "VISA"}, {"01", "MasterCard"}, {"02", "Diner"},  {"03", "JCB"},
                 {"04", "AmEx"}, {"05", "neznámá"},    {"  ", "neznámá"}};
    for (const auto &t : types) {
        const QString lines = EvaluateResult(rsc("00", t.type, L("00"))).ResultMessage;
        EXPECT_TRUE(lines.contains(QStringLiteral("#TYPKARTY=") + QString::fromUtf8(t.name) +
                                   QStringLiteral("#\r\n")))
            << t.type;
        // With length 00 no card number line is written.
        EXPECT_FALSE(lines.contains(QStringLiteral("CISKARTY"))) << "length 00 gives no card number";
    }
    // A card number shorter than its length gives what there is.
    EXPECT_TRUE(EvaluateResult(rsc("00", "00", L("06") + L("1234")))
                    .ResultMessage.endsWith(L("#CISKARTY=1234#\r\n")));
}

TEST_F(PosFramesTest, AnAcceptedPaymentWithoutAReadableCardNumberLengthIsStillReported)
{
    // A missing, non-numeric or blank length gives no card number line, so the lines end with CAS.
    for (const QString &tail : {QString(), L("X1"), L(" ")}) {
        const TPosResult r = EvaluateResult(rsc("00", "00", tail));
        EXPECT_TRUE(r.Accepted);
        EXPECT_TRUE(r.ResultMessage.endsWith(L("#CAS=171500#\r\n"))) << tail.toStdString();
    }
    // Even a bare RSC00 with no fields counts as accepted.
    EXPECT_TRUE(EvaluateResult(L("RSC00")).Accepted);
}

TEST_F(PosFramesTest, OtherResultCodesGiveTheirMessageAndTwoLines)
{
    const struct
    {
        const char *code;
        const char *message;
    } cases[] = {{"01", "Zamítnutá transakce"},
                 {"02", "Zpracování neproběhlo"},
                 {"03", "Chybná vstupní data"},
                 {"99", "Chybný výsledek zpracování"},
                 {"", "Chybný výsledek zpracování"}};
    for (const auto &c : cases) {
        // Any other code, empty included, gives just the VYSLEDEK and VYSLTXT lines and a refusal.
        const TPosResult r = EvaluateResult(L("RSC") + L(c.code));
        EXPECT_FALSE(r.Accepted) << c.code;
        EXPECT_EQ(r.ResultMessage, QStringLiteral("#VYSLEDEK=") + L(c.code) +
                                       QStringLiteral("#\r\n#VYSLTXT=") + QString::fromUtf8(c.message) +
                                       QStringLiteral("#\r\n"));
    }
}

TEST_F(PosFramesTest, TerminalTextIsReadInTheAnsiCodePage)
{
    // The code page is read when the environment is loaded, so it is set and loaded before the
    // call and both are undone afterwards.
    qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
    platform::environment::load();
    EXPECT_EQ(TerminalText(L("Vlo\x9Ete kartu")), QStringLiteral("Vložte kartu"));
    qunsetenv("TESSVAR_ANSI_CODEPAGE");
    platform::environment::load();
}

namespace {

// STX, the message and ETX, then the XOR of the message and ETX without the STX, like GetLRC over
// a body.
QByteArray Frame(const QByteArray &Message)
{
    QByteArray body = Message + '\x03';
    char lrc = 0;
    for (const char c : body)
        lrc = char(lrc ^ c);
    return '\x02' + body + lrc;
}

TEST(PosInput, FramesAreTakenOneByOneAndWhatFollowsStays)
{
    using F = TPosInput::TFrame;
    const struct
    {
        const char *what;
        QList<QByteArray> arrivals;
        // Frames taken one by one until the input is empty.
        QList<std::pair<F, QString>> taken; // until nothing is left
    } cases[] = {
        {"two frames and a half",
         {Frame("MESa") + Frame("RSC00") + "\x02MES"},
         {{F::Checked, QStringLiteral("MESa")},
          {F::Checked, QStringLiteral("RSC00")},
          {F::Unchecked, QStringLiteral("MES")}}},
        {"a frame in pieces",
         {"\x02M", "ES", "b\x03", Frame("MESb").right(1)},
         {{F::Checked, QStringLiteral("MESb")}}},
        {"no block check after the end",
         {QByteArray("\x02RSC01\x03")},
         {{F::Unchecked, QStringLiteral("RSC01")}}},
        {"a wrong block check takes all",
         {Frame("MESa").chopped(1) + "?" + Frame("MESb")},
         {{F::BadLrc, QString()}}},
        {"no STX",
         {QByteArray("ok") + Frame("MESa")},
         {{F::NotFrame, QString::fromLatin1(QByteArray("ok") + Frame("MESa"))}}},
    };
    for (const auto &c : cases) {
        TPosInput input;
        for (const QByteArray &bytes : c.arrivals)
            input.Append(bytes);
        QList<std::pair<F, QString>> taken;
        while (!input.IsEmpty()) {
            QString text;
            const F kind = input.TakeFrame(&text);
            taken.append({kind, text});
        }
        EXPECT_EQ(taken, c.taken) << c.what;
    }
}

TEST(PosInput, TheEndAndItsBlockCheckAreSeenWhereTheyArrive)
{
    TPosInput input;
    EXPECT_TRUE(input.IsBlank());
    input.Append(" \x02\x01");
    EXPECT_TRUE(input.IsBlank()); // controls and blanks only, as SEmpty sees them
    EXPECT_FALSE(input.HasEtx());
    input.Clear();
    const QByteArray frame = Frame("MESa");
    input.Append(frame.chopped(1));
    // ETX has arrived but its check character has not, so the input still waits for it.
    EXPECT_TRUE(input.HasEtx());
    EXPECT_TRUE(input.AwaitingLrc());
    input.Append(frame.right(1) + frame);
    EXPECT_FALSE(input.AwaitingLrc());
    QString text;
    EXPECT_EQ(input.TakeFrame(&text), TPosInput::TFrame::Checked);
    // Only the second frame's bytes are left after the first frame is taken.
    EXPECT_EQ(input.Size(), frame.size());
    EXPECT_EQ(input.TakeFrame(&text), TPosInput::TFrame::Checked);
    EXPECT_TRUE(input.IsEmpty());
    EXPECT_EQ(input.TakeAll(), QString());
}

// The terminal's texts end up inside their own result lines: a CR, LF or NUL it sends neither
// starts a line nor reaches the file.
TEST(PosResult, TerminalTextsStayInsideTheirLines)
{
    // Control characters inside fields: a CR LF and an LF in the terminal field, an LF and a NUL
    // in the authorization code, and a CR in the card number.
    const QString text = QStringLiteral("RSC00TE\r\nR=01xxxxx00yyyyyyA1\nB2") + QChar(0) +
                         QStringLiteral("20261212171500") + QString(27, u'z') +
                         QStringLiteral("164111\r*******1111");
    const TPosResult result = EvaluateResult(text);
    ASSERT_TRUE(result.Accepted);
    const QStringList lines = result.ResultMessage.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The eight lines of an accepted result: code, text, terminal, card type, authorization code,
    // date, time and card number.
    ASSERT_EQ(lines.size(), 8) << result.ResultMessage.toStdString();
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith(u'#') && line.endsWith(u'#')) << line.toStdString();
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(0)))
            << line.toStdString();
    }
    // A CR LF pair becomes one space; below, a lone LF or CR does too, and the NUL at the end of
    // the authorization code does not appear.
    EXPECT_EQ(lines[2], QStringLiteral("#TERMINAL=TE R=01#"));
    EXPECT_EQ(lines[4], QStringLiteral("#AUTHCODE=A1 B2#"));
    EXPECT_EQ(lines[7], QStringLiteral("#CISKARTY=4111 *******1111#"));
}

} // namespace
