/*
 * Tests the EET SOAP layer in both directions: TrzbaToXml writing a sale, and OdpovedFromXml
 * reading an answer wrapped in a SOAP envelope. The writing tests check attribute order, escaping,
 * and which optional fields appear for a NewTrzba sale versus a bare Trzba. The reading tests
 * check the header, confirmation, error and warning parts and their Specified flags. They also
 * check boolean and integer parsing, and that unreadable or foreign input raises Exception.
 */
#include "eet/EETServiceSOAP.h"

#include "eet/EETTrzba.h"
#include "inhouse/Exception.h"

#include <gtest/gtest.h>

namespace {

// Opening of a SOAP envelope whose body holds an Odpoved element in the EET namespace under the
// eet prefix.
const QByteArray EnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soapenv:Body><eet:Odpoved xmlns:eet=\"http://fs.mfcr.cz/eet/schema/v3\">";
const QByteArray EnvelopeEnd = "</eet:Odpoved></soapenv:Body></soapenv:Envelope>";

// Wraps the fragment in the envelope and parses it, so each test gives only the children it
// checks; any Exception reaches the caller.
std::unique_ptr<Odpoved> answer(const QByteArray &content)
{
    return OdpovedFromXml(EnvelopeStart + content + EnvelopeEnd);
}

TEST(EETServiceSOAP, NewSaleIsWrittenWithAttributesInNameOrder)
{
    TEETTrzba eet;
    // A sale from NewTrzba, unlike a bare Trzba, writes overeni=false, prvni_zaslani=true and
    // empty strings for its optional amount fields, as the expected output shows.
    std::unique_ptr<Trzba> t = eet.NewTrzba();
    t->Hlavicka->uuid_zpravy = QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125");
    t->Hlavicka->dat_odesl.XSToNative(QStringLiteral("2016-12-01T10:20:31+01:00"));
    TrzbaDataType &d = *t->Data;
    d.dic_popl = QStringLiteral("CZ12345678");
    d.id_provoz = 11;
    d.id_pokl = QStringLiteral("P/1");
    d.porad_cis = QStringLiteral("2016/42");
    // The 750 ms are not written: 10:20:30.750 comes out as 10:20:30 with an offset appended.
    d.dat_trzby.SetAsDateTime(QDateTime(QDate(2016, 12, 1), QTime(10, 20, 30, 750)));
    d.celk_trzba.DecimalString = QStringLiteral("150.00");
    d.zakl_dan1.Value().DecimalString = QStringLiteral("100.00");
    d.rezim = RezimType::_1;
    t->KontrolniKody = std::make_unique<TrzbaKontrolniKodyType>();
    t->KontrolniKody->pkp = std::make_unique<PkpElementType>();
    t->KontrolniKody->pkp->Value = QStringLiteral("UEtQ");
    t->KontrolniKody->bkp = std::make_unique<BkpElementType>();
    t->KontrolniKody->bkp->Value = QStringLiteral("12345678-9ABCDEF0");
    // Attributes come out in alphabetical order by name, not in the order they were set. pkp and
    // bkp carry fixed cipher, digest and encoding attributes.
    EXPECT_EQ(
        TrzbaToXml(*t),
        QByteArray(
            "<Trzba xmlns=\"http://fs.mfcr.cz/eet/schema/v3\">"
            "<Hlavicka dat_odesl=\"2016-12-01T10:20:31+01:00\" overeni=\"false\" prvni_zaslani=\"true\" "
            "uuid_zpravy=\"b3a09b52-7c87-4014-a496-4c7a53cf9125\"/>"
            "<Data celk_trzba=\"150.00\" cerp_zuct=\"\" cest_sluz=\"\" dan1=\"\" dan2=\"\" dan3=\"\" "
            "dat_trzby=\"2016-12-01T10:20:30+01:00\" dic_popl=\"CZ12345678\" id_pokl=\"P/1\" "
            "id_provoz=\"11\" porad_cis=\"2016/42\" pouzit_zboz1=\"\" pouzit_zboz2=\"\" pouzit_zboz3=\"\" "
            "rezim=\"1\" urceno_cerp_zuct=\"\" zakl_dan1=\"100.00\" zakl_dan2=\"\" zakl_dan3=\"\" "
            "zakl_nepodl_dph=\"\"/>"
            "<KontrolniKody><pkp cipher=\"RSA2048\" digest=\"SHA256\" encoding=\"base64\">UEtQ</pkp>"
            "<bkp digest=\"SHA1\" encoding=\"base16\">12345678-9ABCDEF0</bkp></KontrolniKody></Trzba>"));
}

TEST(EETServiceSOAP, OptionalFieldsAreWrittenOnlyWhenSet)
{
    // A bare Trzba with an empty header and empty data, to show what unset fields produce.
    Trzba t;
    t.Hlavicka = std::make_unique<TrzbaHlavickaType>();
    t.Data = std::make_unique<TrzbaDataType>();
    t.Data->dic_poverujiciho.Set(QStringLiteral("CZ87654321"));
    t.Data->id_pokl = QStringLiteral("a&b<\"c\"");
    const QByteArray xml = TrzbaToXml(t);
    // An unset header still writes dat_odesl and uuid_zpravy as empty and prvni_zaslani as false,
    // but leaves out overeni.
    EXPECT_TRUE(xml.contains("<Hlavicka dat_odesl=\"\" prvni_zaslani=\"false\" uuid_zpravy=\"\"/>"))
        << xml.constData();
    // Ampersand, less-than and double quote in an attribute value are written as entities.
    EXPECT_TRUE(xml.contains("dic_poverujiciho=\"CZ87654321\" id_pokl=\"a&amp;b&lt;&quot;c&quot;\""))
        << xml.constData();
    // rezim defaults to 0. Unset optional amounts and the absent KontrolniKody are left out
    // entirely.
    EXPECT_TRUE(xml.contains("rezim=\"0\"/>")) << xml.constData();
    EXPECT_FALSE(xml.contains("zakl_dan1")) << xml.constData();
    EXPECT_FALSE(xml.contains("KontrolniKody")) << xml.constData();
}

TEST(EETServiceSOAP, ConfirmationWithWarningsInDocumentOrder)
{
    // A confirmation with three warnings; dat_odmit is absent, so it must stay unspecified.
    const std::unique_ptr<Odpoved> a = answer(
        "<eet:Hlavicka uuid_zpravy=\"b3a09b52-7c87-4014-a496-4c7a53cf9125\" bkp=\"01234567-89ABCDEF\" "
        "dat_prij=\"2016-08-05T00:30:12+02:00\"/>"
        "<eet:Potvrzeni fik=\"b3a09b52-7c87-4014-a496-4c7a53cf9125-ff\" test=\"true\"/>"
        "<eet:Varovani kod_varov=\"1\">první</eet:Varovani><eet:Varovani kod_varov=\"2\">druhé</eet:Varovani>"
        "<eet:Varovani kod_varov=\"3\">třetí</eet:Varovani>");
    ASSERT_TRUE(a->Hlavicka);
    EXPECT_EQ(a->Hlavicka->uuid_zpravy.Value(), QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125"));
    EXPECT_TRUE(a->Hlavicka->dat_prij.Specified());
    EXPECT_EQ(a->Hlavicka->dat_prij.Value().AsDateTime(), QDateTime(QDate(2016, 8, 5), QTime(0, 30, 12)));
    EXPECT_FALSE(a->Hlavicka->dat_odmit.Specified());
    ASSERT_TRUE(a->Potvrzeni.Specified());
    EXPECT_EQ(a->Potvrzeni.Value()->fik, QStringLiteral("b3a09b52-7c87-4014-a496-4c7a53cf9125-ff"));
    EXPECT_TRUE(a->Potvrzeni.Value()->test.Value());
    EXPECT_FALSE(a->Chyba.Specified());
    ASSERT_TRUE(a->Varovani.Specified());
    // Warnings are kept in document order, each with its own code and text.
    ASSERT_EQ(a->Varovani.Value().size(), 3u);
    EXPECT_EQ(a->Varovani.Value()[0].kod_varov, 1);
    EXPECT_EQ(a->Varovani.Value()[1].Varovani, QStringLiteral("druhé"));
    EXPECT_EQ(a->Varovani.Value()[2].Varovani, QStringLiteral("třetí"));
}

TEST(EETServiceSOAP, ErrorAnswerWithAndWithoutTestFlag)
{
    // The test attribute reads 1 and TRUE as true and False as false, and a missing attribute
    // gives false.
    const struct
    {
        const char *attributes;
        bool test;
    } cases[] = {{"kod=\"0\"", false},
                 {"kod=\"0\" test=\"1\"", true},
                 {"kod=\"0\" test=\"TRUE\"", true},
                 {"kod=\"0\" test=\"False\"", false}};
    for (const auto &c : cases) {
        const std::unique_ptr<Odpoved> a =
            answer(QByteArray("<eet:Hlavicka dat_odmit=\"2016-08-05T00:30:12+02:00\"/>"
                              "<eet:Chyba ") +
                   c.attributes + "> Chybná zpráva </eet:Chyba>");
        ASSERT_TRUE(a->Chyba.Specified()) << c.attributes;
        EXPECT_EQ(a->Chyba.Value()->test, c.test) << c.attributes;
        // The error text keeps its leading and trailing spaces.
        EXPECT_EQ(a->Chyba.Value()->Zprava, QStringLiteral(" Chybná zpráva "));
        EXPECT_FALSE(a->Potvrzeni.Specified());
        // An unspecified Potvrzeni also holds a null pointer.
        EXPECT_EQ(a->Potvrzeni.Value(), nullptr);
        EXPECT_FALSE(a->Varovani.Specified());
    }
    // A negative kod is read as it stands.
    EXPECT_EQ(answer("<eet:Chyba kod=\"-4\" test=\"false\">x</eet:Chyba>")->Chyba.Value()->kod, -4);
}

TEST(EETServiceSOAP, UnreadableAnswersRaise)
{
    // Each fragment holds a value that cannot be read: a non-numeric kod, yes as a boolean, and a
    // kod_varov too large for its integer field.
    for (const QByteArray &bad : {QByteArray("<eet:Chyba kod=\"x\" test=\"false\"/>"),
                                  QByteArray("<eet:Chyba kod=\"1\" test=\"yes\"/>"),
                                  QByteArray("<eet:Varovani kod_varov=\"99999999999\">x</eet:Varovani>")})
        EXPECT_THROW((void)answer(bad), Exception) << bad.constData();
    // Text that is not XML at all raises as well.
    EXPECT_THROW((void)OdpovedFromXml("<html>502 Bad Gateway"), Exception);
    EXPECT_THROW((void)OdpovedFromXml("<Odpoved/>"), Exception); // not in the EET namespace
    // An empty Odpoved in the EET namespace parses without error.
    EXPECT_NO_THROW((void)OdpovedFromXml("<Odpoved xmlns=\"http://fs.mfcr.cz/eet/schema/v3\"/>"));
}

} // namespace
