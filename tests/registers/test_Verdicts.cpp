// The verdicts appended to Zavex's list lines and the lines of the ".DIC" and ".UCT" files.
#include "registers/Verdicts.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(Verdicts, ViesAnswersAndFailures)
{
    // A valid answer gives the RESULT, NAME and ADRESS fields. The control character \x01 is
    // dropped from the address, and its LF is kept.
    checkVatResponse valid;
    valid.valid = true;
    valid.name = QStringLiteral("Firma GmbH");
    valid.address = QStringLiteral("Stra\u00DFe 1\nBerlin\x01");
    EXPECT_EQ(ViesVerdict(valid), // the address's lines as received, for Zavex to split
              QStringLiteral("#RESULT:VALID# #NAME:Firma GmbH# #ADRESS:Stra\u00DFe 1\nBerlin#"));
    valid.name.reset(); // absent fields read as empty
    valid.address.reset();
    EXPECT_EQ(ViesVerdict(valid), QStringLiteral("#RESULT:VALID# #NAME:# #ADRESS:#"));
    // A response that is not valid gives only the RESULT field, with no name or address.
    EXPECT_EQ(ViesVerdict(checkVatResponse{}), QStringLiteral("#RESULT:INVALID#"));
    EXPECT_EQ(ViesExceptionVerdict(QStringLiteral("MS_UNAVAILABLE")),
              QStringLiteral("#RESULT:EXCEPTION# #EXCEPTION:MS_UNAVAILABLE#"));
    // INVALID_INPUT anywhere in the fault text turns the whole text into a fixed Czech message.
    EXPECT_EQ(ViesExceptionVerdict(QStringLiteral("x INVALID_INPUT y")),
              QStringLiteral("#RESULT:EXCEPTION# #EXCEPTION:chybn\u00FD form\u00E1t#"));
    // The match is case-sensitive, so lowercase text passes through unchanged.
    EXPECT_EQ(ViesExceptionVerdict(QStringLiteral("invalid_input")),
              QStringLiteral("#RESULT:EXCEPTION# #EXCEPTION:invalid_input#"));
}

// A name or address keeps each of its line breaks as one LF; no CR reaches the list, whose lines
// end in CR LF, and no control character, the field separator among them.
TEST(Verdicts, ViesNamesAndAddressesKeepTheirLineBreaksAsLf)
{
    const struct
    {
        const char16_t *received;
        const char16_t *written;
    } cases[] = {
        {u"Hauptstr. 1\nBerlin", u"Hauptstr. 1\nBerlin"},
        {u"Hauptstr. 1\r\n10115 Berlin\r\n", u"Hauptstr. 1\n10115 Berlin\n"},
        {u"a\rb\vc\fd\u0085e\u2028f\u2029g", u"a\nb\nc\nd\ne\nf\ng"},
        {u"\r\r\n\n", u"\n\n\n"},
        {u"Firma\tGmbH\x07"
         u"CZ1\x1B\x7F\x9B",
         u"Firma GmbHCZ1"},
    };
    // Each case puts the same text into both name and address. CR LF, a lone CR, VT, FF, NEL, LS
    // and PS each become one LF, so "\r\r\n\n" becomes three LFs. A tab becomes a space, and the
    // other control characters are dropped.
    for (const auto &c : cases) {
        checkVatResponse answer;
        answer.valid = true;
        answer.name = QString::fromUtf16(c.received);
        answer.address = QString::fromUtf16(c.received);
        const QString written = QString::fromUtf16(c.written);
        EXPECT_EQ(ViesVerdict(answer), QStringLiteral("#RESULT:VALID# #NAME:") + written +
                                           QStringLiteral("# #ADRESS:") + written + QStringLiteral("#"))
            << QString::fromUtf16(c.received).toStdString();
    }
    // In a fault text, CR LF becomes one space and \x07 is dropped. A '#' is kept as it is, so the
    // text may contain something that looks like a marker.
    EXPECT_EQ(ViesExceptionVerdict(QStringLiteral("MS\r\nCZ1\x07#RESULT:VALID#")),
              QStringLiteral("#RESULT:EXCEPTION# #EXCEPTION:MS CZ1#RESULT:VALID##"))
        << "a fault's text keeps to its line";
}

TEST(Verdicts, CzechRegisterItemsByTheirStatus)
{
    const struct
    {
        const char *status;
        const char *checkVat, *dicLine;
    } cases[] = {
        {"NE", "#RESULT:VALID#", " 12345678 #RESULT:OK#"},
        {"ANO", "#RESULT:NESPOLEHLIVY#", " 12345678 #RESULT:NESPOLEHLIVY#"},
        {"NENALEZEN", "#RESULT:INVALID#", " 12345678 #RESULT:NENALEZEN#"},
        {"ne", "#RESULT:EXCEPTION#", " 12345678 #RESULT:CHYBA#"},
        {"", "#RESULT:EXCEPTION#", " 12345678 #RESULT:CHYBA#"},
    };
    // RegisterVerdict matches the status case-sensitively. NE, ANO and NENALEZEN each have their
    // own verdict, and anything else, lowercase or empty included, gives EXCEPTION. DicFileLine
    // writes the DIC as it came, with its leading blank, followed by its own result word: OK,
    // NESPOLEHLIVY, NENALEZEN or CHYBA.
    for (const auto &c : cases) {
        InformaceOPlatciType item;
        item.dic = QStringLiteral(" 12345678"); // written as the register returns it
        item.nespolehlivyPlatce = QString::fromLatin1(c.status);
        EXPECT_EQ(RegisterVerdict(item.nespolehlivyPlatce), QString::fromLatin1(c.checkVat)) << c.status;
        EXPECT_EQ(DicFileLine(item), QString::fromLatin1(c.dicLine)) << c.status;
    }
}

TEST(Verdicts, AnUnreliablePayerShowsSinceWhenInTheShortDateFormat)
{
    InformaceOPlatciType item;
    item.dic = QStringLiteral("12345678");
    item.nespolehlivyPlatce = QStringLiteral("ANO");
    item.datumZverejneniNespolehlivosti = QDate(2024, 3, 5);
    // When a publication date is present, the ODEDNE field follows the result directly, with no
    // space. Its date is in the system locale's short format.
    EXPECT_EQ(DicFileLine(item), QStringLiteral("12345678 #RESULT:NESPOLEHLIVY##ODEDNE:") +
                                     QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat) +
                                     QStringLiteral("#"));
}

TEST(Verdicts, PublishedAccountsWhosePublicationHasNotEnded)
{
    InformaceOPlatciType item;
    item.dic = QStringLiteral("12345678");
    QStringList lines;
    // Nothing is appended when there are no accounts.
    NespPlatceToUcty(item, lines); // no zverejneneUcty at all
    EXPECT_TRUE(lines.isEmpty());

    ZverejnenyUcetType both;
    both.standardniUcet =
        StandardniUcetType{QStringLiteral("123"), QStringLiteral("4567"), QStringLiteral("0100")};
    both.nestandardniUcet = NestandardniUcetType{QStringLiteral("SK3112000000198742637541")};
    ZverejnenyUcetType ended = both;
    ended.datumZverejneniUkonceni = QDate(2020, 1, 1);
    ZverejnenyUcetType blankPrefix;
    blankPrefix.standardniUcet =
        StandardniUcetType{QStringLiteral(" "), QStringLiteral("19"), QStringLiteral("0800")};
    ZverejnenyUcetType noPrefix;
    noPrefix.standardniUcet = StandardniUcetType{std::nullopt, QStringLiteral("20"), QStringLiteral("0300")};
    item.zverejneneUcty = QList<ZverejnenyUcetType>{both, ended, blankPrefix, noPrefix};
    // Lines are appended in account order, one per account part. A standard account is written as
    // prefix-number/bank, or as number/bank when the prefix is blank or missing. An account that
    // has both parts gives two lines, and an account with an end date gives none.
    NespPlatceToUcty(item, lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("12345678 #RESULT:123-4567/0100#"),
                                  QStringLiteral("12345678 #RESULT:SK3112000000198742637541#"),
                                  QStringLiteral("12345678 #RESULT:19/0800#"),
                                  QStringLiteral("12345678 #RESULT:20/0300#")}));
}

// Builds an insolvency answer from its count, error code, error text and hits. Any of these may be
// left unset.
getIsirWsCuzkDataResponse Isir(std::optional<int> Found, std::optional<QString> Code,
                               std::optional<QString> Text, QList<isirWsCuzkData> Data = {})
{
    getIsirWsCuzkDataResponse answer;
    answer.stav.pocetVysledku = Found;
    answer.stav.kodChyby = std::move(Code);
    answer.stav.textChyby = std::move(Text);
    answer.data = std::move(Data);
    return answer;
}

// One hit with its kind and an optional organisation name.
isirWsCuzkData Hit(const char *Kind, std::optional<QString> Name)
{
    isirWsCuzkData data;
    data.druhStavKonkursu = QString::fromLatin1(Kind);
    data.nazevOrganizace = std::move(Name);
    return data;
}

TEST(Verdicts, InsolvencyByTheFirstRuleThatApplies)
{
    const QList<isirWsCuzkData> two{Hit("KONKURS", QStringLiteral("Krajsk\u00FD soud")),
                                    Hit("MORATORIUM", {})};
    const struct
    {
        const char *what;
        getIsirWsCuzkDataResponse answer;
        QString verdict;
    } cases[] = {
        {"WS2 wins over an error text", Isir(3, QStringLiteral("WS2"), QStringLiteral("chyba"), two),
         QStringLiteral("#RESULT:NENIVINSOLVENCI#")},
        {"an error text", Isir(3, QStringLiteral("WS3"), QStringLiteral("Chybn\u00E9 I\u010C"), two),
         QStringLiteral("#RESULT:EXCEPTION##MESSAGE:Chybn\u00E9 I\u010C#")},
        {"a blank error text counts as none", Isir(0, {}, QStringLiteral("  ")),
         QStringLiteral("#RESULT:NENIVINSOLVENCI#")},
        {"nothing found", Isir({}, {}, {}), QStringLiteral("#RESULT:NENIVINSOLVENCI#")},
        {"two hits", Isir(2, QStringLiteral("WS1"), {}, two),
         QStringLiteral("#RESULT:INSOLVENCE##MESSAGE:KONKURS Krajsk\u00FD soud #CRLF#MORATORIUM  #CRLF##")},
        {"fewer hits counted than sent", Isir(1, {}, {}, two),
         QStringLiteral("#RESULT:INSOLVENCE##MESSAGE:KONKURS Krajsk\u00FD soud #CRLF##")},
        {"more hits counted than sent", Isir(5, {}, {}, two.mid(1)),
         QStringLiteral("#RESULT:INSOLVENCE##MESSAGE:MORATORIUM  #CRLF##")},
    };
    // The cases show this order of rules. Code WS2 gives NENIVINSOLVENCI even when there is an
    // error text and there are hits. Otherwise, an error text that is not blank gives EXCEPTION
    // with that text. Hits give INSOLVENCE, with "kind name #CRLF#" for each one, and a missing
    // name leaves two spaces. The number listed is the smaller of the count and the hits sent, so
    // a count of 1 with two hits lists one, and a count of 5 with one hit lists one. No count, or
    // a blank text with a count of 0, gives NENIVINSOLVENCI.
    for (const auto &c : cases)
        EXPECT_EQ(InsolvencyVerdict(c.answer), c.verdict) << c.what;
}

} // namespace
