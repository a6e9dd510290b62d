/*
 * Tests the sale-record side of the EET client: field validators, amount parsing under the Czech
 * locale, joined message lists, BKP grouping, endpoint choice, new-record defaults and XML time
 * text. A fixture writes the playground certificate to a temporary PFX and recomputes PKP and BKP
 * with the openssl command line, so the codes from OdeslaniTrzby can be compared byte for byte.
 * Further tests load the signing certificate from a file, through a shared TEETCertificatesCache
 * and from an NSS store, and check the CA loader's messages. Tests that change the default locale
 * or the store folder set it back before they end.
 */
#include "eet/EETTrzba.h"

#include "eet/EETCertificateCache.h"
#include "eet/EETUtils.h"
#include "inhouse/Exception.h"
#include "platform/certstore.h"
#include "support/certtools.h"
#include "support/testdir.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Folder holding the playground key.pem and cert.pem, under the test data root fixed at build time
// by TESSVAR_TEST_DATA.
const QString Playground = QStringLiteral(TESSVAR_TEST_DATA "/eet-playground");

TEST(EETTrzba, ValueChecks)
{
    // Each row picks a validator through a pointer to member, so one loop drives all four
    // validators with the same message checks.
    const struct
    {
        bool (TEETTrzba::*check)(const QString &, QString &) const;
        const char *value;
        bool ok;
    } cases[] = {
        {&TEETTrzba::ValidateVAT, "cz12345678", true},
        {&TEETTrzba::ValidateVAT, "CZ1234567890", true},
        {&TEETTrzba::ValidateVAT, "CZ12345678901", false},
        {&TEETTrzba::ValidateVAT, " CZ12345678", false},
        {&TEETTrzba::ValidateIdProvozovny, "1", true},
        {&TEETTrzba::ValidateIdProvozovny, "999999", true},
        {&TEETTrzba::ValidateIdProvozovny, "0", false},
        {&TEETTrzba::ValidateIdProvozovny, "01", false},
        {&TEETTrzba::ValidateIdProvozovny, "1000000", false},
        {&TEETTrzba::ValidateIdProvozovny, " 1", false},
        {&TEETTrzba::ValidateIdProvozovny, "1\n", true}, // "$" also matches before one final line feed
        {&TEETTrzba::ValidateIdPokl, "A B/1-2_3#4", true},
        {&TEETTrzba::ValidateIdPokl, "12345678901234567890", true},
        {&TEETTrzba::ValidateIdPokl, "123456789012345678901", false},
        {&TEETTrzba::ValidateIdPokl, "POKL+1", false},
        {&TEETTrzba::ValidateIdPokl, "Pokladnaá", false},
        {&TEETTrzba::ValidatePoradCis, "A B/1-2_3#4", true},
        {&TEETTrzba::ValidatePoradCis, "1234567890123456789012345", true},
        {&TEETTrzba::ValidatePoradCis, "12345678901234567890123456", false},
        {&TEETTrzba::ValidatePoradCis, "2016/42%", false},
    };
    TEETTrzba eet;
    for (const auto &c : cases) {
        // Seeded so the check below can prove that a successful validation leaves the message as
        // it was.
        QString message = QStringLiteral("untouched");
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ((eet.*c.check)(value, message), c.ok) << c.value;
        // Every failing row expects the same message with the rejected value quoted, whether the
        // cause is a bad character or a length bound, e.g. 21 characters for ValidateIdPokl or 26
        // for ValidatePoradCis.
        EXPECT_EQ(message,
                  c.ok ? QStringLiteral("untouched")
                       : QStringLiteral("hodnota ") + value + QStringLiteral(" obsahuje nepovolené znaky"))
            << c.value;
    }
    QString message;
    // Blank input is judged before the pattern: three spaces and a null string both get the
    // empty-value message, not the bad-character one.
    EXPECT_FALSE(eet.ValidateVAT(QStringLiteral("   "), message));
    EXPECT_EQ(message, QStringLiteral("údaj není zadaný"));
    EXPECT_FALSE(eet.ValidatePoradCis(QString(), message));
    EXPECT_EQ(message, QStringLiteral("údaj není zadaný"));
    EXPECT_FALSE(eet.ValidateIdPokl(QString(QChar(0xD800)), message)); // not UTF-16: no match, no crash
}

TEST(EETTrzba, AmountConversion)
{
    // Amounts are parsed with the process default locale, so Czech is set for the table: "1 234,5"
    // with a space group separator and a comma decimal gives 1234.5, while dot forms such as
    // "-0.50" are accepted as well.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    const QString chars = QStringLiteral(
        " obsahuje nepovolené znaky, chybný počet desetinných míst nebo povolený rozsah a podobně");
    // The range message echoes a rewritten value: "-123 456 789,5" loses its spaces but keeps the
    // comma, and "1e20" comes back as "1E20", while the character message for "0,123" shows
    // "0.123". Amounts past 99999999,99 in either sign take this message instead of the character
    // one.
    const QString range =
        QStringLiteral("u hodnoty %1 je překročena povolená mez od -99999999,99 do 99999999,99");
    // Empty and blank text count as zero and succeed. Rejected rows still expect a value to be
    // written, e.g. "01" gives 1 and "abc" gives 0, so the parsed number is kept even when its
    // form is refused.
    const struct
    {
        const char *text;
        bool ok;
        long double value;
        QString message;
    } cases[] = {
        {"", true, 0, QString()},
        {"  ", true, 0, QString()},
        {"1 234,5", true, 1234.5L, QString()},
        {"-0", true, 0, QString()},
        {"-0.50", true, -0.5L, QString()},
        {"99999999.99", true, 99999999.99L, QString()},
        {"-99999999,99", true, -99999999.99L, QString()},
        {"01", false, 1, QStringLiteral("hodnota 01") + chars},
        {"0,123", false, 0.123L, QStringLiteral("hodnota 0.123") + chars},
        {"1e3", false, 1000, QStringLiteral("hodnota 1e3") + chars},
        {"+5", false, 5, QStringLiteral("hodnota +5") + chars},
        {"1.", false, 1, QStringLiteral("hodnota 1.") + chars},
        {"abc", false, 0, QStringLiteral("hodnota abc") + chars},
        {"1\t5", false, 0, QStringLiteral("hodnota 1\t5") + chars},
        {"123456789", false, 123456789, range.arg(QStringLiteral("123456789"))},
        {"-123 456 789,5", false, -123456789.5L, range.arg(QStringLiteral("-123456789,5"))},
        {"1e20", false, 1e20L, range.arg(QStringLiteral("1E20"))},
    };
    TEETTrzba eet;
    for (const auto &c : cases) {
        // Starts at -1 so that every row, the empty text included, shows the method wrote a value.
        long double value = -1;
        QString message;
        EXPECT_EQ(eet.ConvertAmount(QString::fromUtf8(c.text), value, message), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(double(value), double(c.value)) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
    // Only EXPECT checks run above, so this reset is reached even when a row fails and later tests
    // see the C locale again.
    QLocale::setDefault(QLocale::c());
}

TEST(EETTrzba, MessageListsJoinNonBlankTexts)
{
    TEETTrzba eet;
    eet.AddCommunicatorError(QStringLiteral("a"));
    // Blank entries, tabs included, are dropped; kept entries are joined with the literal marker
    // "#CRLF#" and not trimmed, so " b " keeps its spaces.
    eet.AddCommunicatorError(QStringLiteral(" \t"));
    eet.AddCommunicatorError(QStringLiteral(" b "));
    EXPECT_EQ(eet.CommunicatorError, QStringLiteral("a#CRLF# b "));
    // The other three lists follow the same rule; a single entry in each shows no separator is put
    // before the first text.
    eet.AddCommunicatorWarning(QStringLiteral("w"));
    eet.AddEETWarning(QStringLiteral("x"));
    eet.AddEETError(QStringLiteral("y"));
    EXPECT_EQ(eet.CommunicatorWarning, QStringLiteral("w"));
    EXPECT_EQ(eet.EETWarning, QStringLiteral("x"));
    EXPECT_EQ(eet.EETError, QStringLiteral("y"));
}

TEST(EETTrzba, FormatBKPGroupsByEight)
{
    // BKP text is cut into groups of eight joined by dashes: eight characters stay whole, nine
    // give "12345678-9", and forty give five groups with four dashes.
    EXPECT_EQ(FormatBKP(QStringLiteral("12345678")), QStringLiteral("12345678"));
    EXPECT_EQ(FormatBKP(QStringLiteral("123456789")), QStringLiteral("12345678-9"));
    EXPECT_EQ(FormatBKP(QString(40, QLatin1Char('A'))).count(QLatin1Char('-')), 4);
    // Empty input gives empty output, with no lone dash.
    EXPECT_EQ(FormatBKP(QString()), QString());
}

TEST(EETTrzba, EndpointChoiceAndInitialize)
{
    TEETTrzba eet;
    // A new client starts in production mode with a zero receive timeout and no URL yet.
    EXPECT_FALSE(eet.Neprodukcni());
    EXPECT_EQ(eet.ReceiveTimeout(), 0);
    // Initialize needs a URL and raises Exception with the missing-URL message until
    // SetNeprodukcni has chosen one.
    try {
        eet.Initialize();
        ADD_FAILURE() << "Initialize without an endpoint must raise";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("URL EET není vyplněna !!!"));
    }
    eet.SetNeprodukcni(true); // the test run names a local playground
    EXPECT_EQ(eet.URL, QStringLiteral("https://127.0.0.1:9/eet/services/EETServiceSOAP/v3"));
    // Switching back replaces the URL, so the last call decides the endpoint; Initialize then
    // succeeds and sets IsInitialized.
    eet.SetNeprodukcni(false);
    EXPECT_EQ(eet.URL, QStringLiteral("https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3"));
    eet.Initialize();
    EXPECT_TRUE(eet.IsInitialized);
}

TEST(EETTrzba, NewTrzbaHasItsOwnUuidAndTime)
{
    // Each NewTrzba call builds a fresh record: its own lowercase UUID, prvni_zaslani true,
    // overeni set to false, a send time near now, and no KontrolniKody until signing.
    TEETTrzba eet;
    const std::unique_ptr<Trzba> a = eet.NewTrzba();
    const std::unique_ptr<Trzba> b = eet.NewTrzba();
    const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(a->Hlavicka->uuid_zpravy).hasMatch()) << a->Hlavicka->uuid_zpravy.toStdString();
    EXPECT_NE(a->Hlavicka->uuid_zpravy, b->Hlavicka->uuid_zpravy);
    EXPECT_TRUE(a->Hlavicka->prvni_zaslani);
    EXPECT_TRUE(a->Hlavicka->overeni.Specified());
    EXPECT_FALSE(a->Hlavicka->overeni.Value());
    // Two seconds of slack lets the comparison with the current time pass on a slow run.
    EXPECT_LE(std::abs(a->Hlavicka->dat_odesl.AsDateTime().secsTo(QDateTime::currentDateTime())), 2);
    // The two optional fields start differently: dic_poverujiciho unset, zakl_nepodl_dph set.
    EXPECT_FALSE(a->Data->dic_poverujiciho.Specified());
    EXPECT_TRUE(a->Data->zakl_nepodl_dph.Specified());
    EXPECT_FALSE(a->KontrolniKody);
}

TEST(EETTrzba, XmlTimeHasTheZoneOffsetOfThatDay)
{
    // The expectations assume a local zone of +01:00 in winter and +02:00 in summer. Milliseconds
    // are dropped, not rounded, so 12:00:00.999 prints as 12:00:00, and a UTC input is shown in
    // local time, 12:00 UTC in July becoming 14:00+02:00.
    const struct
    {
        QDateTime local;
        const char *text;
    } cases[] = {
        {QDateTime(QDate(2016, 12, 1), QTime(10, 20, 30, 750)), "2016-12-01T10:20:30+01:00"},
        {QDateTime(QDate(2016, 7, 1), QTime(12, 0, 0, 999)), "2016-07-01T12:00:00+02:00"},
        {QDateTime(QDate(2016, 1, 1), QTime(0, 0)), "2016-01-01T00:00:00+01:00"},
        {QDateTime(QDate(2016, 7, 1), QTime(12, 0), Qt::UTC), "2016-07-01T14:00:00+02:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateTimeToXMLTime(c.local), QString::fromLatin1(c.text));
    // The suffix is the offset at the given instant: 03:30 on that March day already carries
    // +02:00.
    EXPECT_EQ(GetTimeZoneSuffix(QDateTime(QDate(2023, 3, 26), QTime(3, 30))), QStringLiteral("+02:00"));
}

// The playground certificate as a PFX file, and the expected codes computed by openssl.
class EETCodesTest : public ::testing::Test
{
protected:
    // Each test gets its own PFX of the playground certificate in a fresh temporary folder.
    void SetUp() override { pfx_ = playgroundPfx(dir_.file(QStringLiteral("pg.p12")), true); }

    // PKP and BKP of the text by openssl: its signature in Base64, SHA-1 of it in groups.
    std::pair<QString, QString> opensslCodes(const QByteArray &text)
    {
        // The text is signed with SHA-256 and the playground private key into a binary signature
        // file.
        const QString data = dir_.write(QStringLiteral("pkp.txt"), text);
        const QString sig = dir_.file(QStringLiteral("pkp.sig"));
        runTool(QStringLiteral("openssl"),
                {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"),
                 Playground + QStringLiteral("/key.pem"), QStringLiteral("-out"), sig, data});
        // base64 -A prints the signature on one line; trimming drops the final newline.
        const QString pkp = QString::fromLatin1(
            runTool(QStringLiteral("openssl"),
                    {QStringLiteral("base64"), QStringLiteral("-A"), QStringLiteral("-in"), sig})
                .trimmed());
        // With -r the digest line starts with the 40 hex digits of SHA-1 over the signature bytes;
        // they are uppercased and cut into five groups of eight, so a BKP has 40 + 4 = 44
        // characters.
        const QByteArray sha1 =
            runTool(QStringLiteral("openssl"),
                    {QStringLiteral("dgst"), QStringLiteral("-sha1"), QStringLiteral("-r"), sig})
                .left(40)
                .toUpper();
        QStringList groups;
        for (int i = 0; i < 40; i += 8)
            groups << QString::fromLatin1(sha1.mid(i, 8));
        return {pkp, groups.join(QLatin1Char('-'))};
    }

    // Fills only the six fields that PKPData joins with "|", in the order dic_popl, id_provoz,
    // id_pokl, porad_cis, dat_trzby, celk_trzba; the amount goes in as its decimal text.
    static std::unique_ptr<Trzba> sale(TEETTrzba &eet, const QDateTime &when, const char *amount)
    {
        std::unique_ptr<Trzba> t = eet.NewTrzba();
        t->Data->dic_popl = QStringLiteral("CZ00000019");
        t->Data->id_provoz = 273;
        t->Data->id_pokl = QStringLiteral("/5546/RO24");
        t->Data->porad_cis = QStringLiteral("0/6460/ZQ42");
        t->Data->dat_trzby.SetAsDateTime(when);
        t->Data->celk_trzba.DecimalString = QString::fromLatin1(amount);
        return t;
    }

    TestDir dir_;
    QString pfx_;
};

TEST_F(EETCodesTest, CodesMatchOpensslByteForByte)
{
    TEETTrzba eet;
    QString message;
    // The password "eet" opens the PFX made in SetUp; on failure the message is printed and the
    // test stops.
    ASSERT_TRUE(eet.LoadPFXCertifivateFromFile(pfx_, QStringLiteral("eet"), message))
        << message.toStdString();
    // The sale time loses its milliseconds in PKPData, so 23:59:59.999 on the last day of a year
    // stays in that year, and the offset follows the date: +02:00 in August, +01:00 in December.
    const struct
    {
        QDateTime when;
        const char *amount;
        const char *pkpData;
    } cases[] = {
        {QDateTime(QDate(2016, 8, 5), QTime(0, 30, 12, 400)), "34113.00",
         "CZ00000019|273|/5546/RO24|0/6460/ZQ42|2016-08-05T00:30:12+02:00|34113.00"},
        {QDateTime(QDate(2016, 12, 1), QTime(10, 20, 30)), "150.00",
         "CZ00000019|273|/5546/RO24|0/6460/ZQ42|2016-12-01T10:20:30+01:00|150.00"},
        {QDateTime(QDate(2022, 12, 31), QTime(23, 59, 59, 999)), "-0.50",
         "CZ00000019|273|/5546/RO24|0/6460/ZQ42|2022-12-31T23:59:59+01:00|-0.50"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<Trzba> t = sale(eet, c.when, c.amount);
        // With true, OdeslaniTrzby returns nullptr here and leaves PKP, BKP and PKPData on the
        // client for the checks below.
        EXPECT_EQ(eet.OdeslaniTrzby(*t, true), nullptr);
        EXPECT_EQ(eet.PKPData(), QString::fromLatin1(c.pkpData));
        const auto [pkp, bkp] = opensslCodes(c.pkpData);
        EXPECT_EQ(eet.PKP, pkp);
        // 344 Base64 characters carry 256 signature bytes (86 groups of four), and 44 is the
        // grouped SHA-1 length worked out in opensslCodes.
        EXPECT_EQ(eet.PKP.size(), 344);
        EXPECT_EQ(eet.BKP, bkp);
        EXPECT_EQ(eet.BKP.size(), 44);
    }
}

TEST_F(EETCodesTest, OfflineSendingResetsListsAndWritesFinalTimes)
{
    TEETTrzba eet;
    QString message;
    ASSERT_TRUE(eet.LoadPFXCertifivateFromFile(pfx_, QStringLiteral("eet"), message));
    // The lists and FIK are filled first to show that OdeslaniTrzby clears them.
    eet.AddCommunicatorError(QStringLiteral("před odesláním"));
    eet.AddCommunicatorWarning(QStringLiteral("varování"));
    eet.FIK = QStringLiteral("old");
    std::unique_ptr<Trzba> t = sale(eet, QDateTime(QDate(2016, 7, 1), QTime(12, 0, 0, 999)), "1.00");
    t->Hlavicka->dat_odesl.XSToNative(QStringLiteral("2016-12-01T09:20:30.750Z")); // a text is rewritten too
    EXPECT_EQ(eet.OdeslaniTrzby(*t, true), nullptr);
    EXPECT_TRUE(eet.CommunicatorError.isEmpty());
    EXPECT_TRUE(eet.CommunicatorWarning.isEmpty());
    EXPECT_TRUE(eet.FIK.isEmpty());
    EXPECT_TRUE(eet.XMLRequest.isEmpty());
    EXPECT_TRUE(eet.ValidResponse());
    // Both times are written back as whole-second local text: the sale time drops its 999 ms, and
    // the send time 09:20:30.750Z becomes 10:20:30+01:00.
    EXPECT_EQ(t->Data->dat_trzby.NativeToXS(), QStringLiteral("2016-07-01T12:00:00+02:00"));
    EXPECT_EQ(t->Hlavicka->dat_odesl.NativeToXS(), QStringLiteral("2016-12-01T10:20:30+01:00"));
    // The record gains its control-code parts, but the PKP value inside stays empty while the
    // client's own PKP is filled.
    ASSERT_TRUE(t->KontrolniKody && t->KontrolniKody->pkp && t->KontrolniKody->bkp);
    EXPECT_TRUE(t->KontrolniKody->pkp->Value.isEmpty());
    EXPECT_FALSE(eet.PKP.isEmpty());
}

TEST_F(EETCodesTest, SigningWithoutCertificateRaises)
{
    TEETTrzba eet;
    std::unique_ptr<Trzba> t = sale(eet, QDateTime::currentDateTime(), "1.00");
    // Without a loaded certificate, signing raises Exception, both for a filled record and for a
    // default-constructed Trzba.
    EXPECT_THROW(eet.OdeslaniTrzby(*t, true), Exception);
    Trzba empty;
    EXPECT_THROW(eet.OdeslaniTrzby(empty, true), Exception);
}

TEST_F(EETCodesTest, CachedPfxIsTakenWhateverThePassword)
{
    QString message;
    {
        TEETTrzba eet;
        // A wrong password fails and leaves PFXCertificate present but empty.
        EXPECT_FALSE(eet.LoadPFXCertifivateFromFile(pfx_, QStringLiteral("wrong"), message));
        EXPECT_TRUE(eet.PFXCertificate->IsEmpty());
    }
    // The cache outlives the clients, so what one client has loaded is there for the next.
    TEETCertificatesCache cache;
    {
        TEETTrzba eet;
        eet.CertificatesCache = &cache;
        EXPECT_TRUE(eet.LoadPFXCertifivateFromFile(pfx_, QStringLiteral("eet"), message));
    }
    TEETTrzba eet;
    eet.CertificatesCache = &cache;
    // With the cache filled by the earlier successful load, the same file opens even with the
    // wrong password, private key included.
    EXPECT_TRUE(eet.LoadPFXCertifivateFromFile(pfx_, QStringLiteral("wrong"), message));
    EXPECT_TRUE(eet.PFXCertificate->PrivateKeyExists());
}

TEST_F(EETCodesTest, StoreCertificateSignsInTheStore)
{
    // A fresh NSS database holding the playground PFX becomes the store that the certificate
    // functions search.
    NssDatabase db(dir_.file(QStringLiteral("nssdb")), QString());
    db.importPfx(pfx_, QStringLiteral("eet"));
    platform::certstore::setDatabaseFolder(db.folder());
    TEETTrzba eet;
    QString message;
    // The playground certificate has expired: its exact ID still finds it, its bare name does not.
    EXPECT_FALSE(eet.LoadPFXCertifivateFromWinStore(QStringLiteral("CZ00000019"), message));
    EXPECT_EQ(message,
              QStringLiteral("Platný certifikát [CZ00000019] nebyl nalezen (nalezen pouze neplatný)"));
    // A name absent from the store gets the shorter not-found message, without the remark about
    // invalid matches.
    EXPECT_FALSE(eet.LoadPFXCertifivateFromWinStore(QStringLiteral("Nikdo"), message));
    EXPECT_EQ(message, QStringLiteral("Platný certifikát [Nikdo] nebyl nalezen"));
    TElX509Certificate file;
    ASSERT_TRUE(
        file.LoadFromBufferPEM(runTool(QStringLiteral("cat"), {Playground + QStringLiteral("/cert.pem")})));
    // The exact ID is computed from cert.pem read through cat; passing it lowercased shows that
    // the lookup ignores case.
    const QString id = GetCertificateIDString(&file);
    ASSERT_TRUE(eet.LoadPFXCertifivateFromWinStore(id.toLower(), message)) << message.toStdString();
    std::unique_ptr<Trzba> t = sale(eet, QDateTime(QDate(2016, 12, 1), QTime(10, 20, 30)), "150.00");
    EXPECT_EQ(eet.OdeslaniTrzby(*t, true), nullptr);
    // The PKP signed with the store's key matches openssl signing the same PKPData with key.pem.
    EXPECT_EQ(eet.PKP, opensslCodes(eet.PKPData().toLatin1()).first);
    // Resetting the folder keeps later tests from searching this temporary database.
    platform::certstore::setDatabaseFolder(QString());
}

TEST(EETTrzbaCa, CaLoaderMessagesAndCacheKinds)
{
    TestDir dir;
    TEETTrzba eet;
    QString message;
    // With an empty or blank file name the loader looks for its own CA file, whose name depends on
    // the mode: EET_CA1_Playground-ca.crt when non-production and EET_CA.crt in production.
    // Neither exists here.
    eet.SetNeprodukcni(true);
    EXPECT_FALSE(eet.LoadCACertifivateFromFile(QString(), message));
    EXPECT_EQ(message, QStringLiteral("Certifikát CA neprodukční EET_CA1_Playground-ca.crt nebyl nalezen"));
    eet.SetNeprodukcni(false);
    EXPECT_FALSE(eet.LoadCACertifivateFromFile(QStringLiteral(" "), message));
    EXPECT_EQ(message, QStringLiteral("Certifikát CA produkční EET_CA.crt nebyl nalezen"));
    const QString missing = dir.file(QStringLiteral("ca.crt"));
    // A named file that does not exist gets a message quoting its path.
    EXPECT_FALSE(eet.LoadCACertifivateFromFile(missing, message));
    EXPECT_EQ(message, QStringLiteral("Soubor certifikátu CA [%1] neexistuje").arg(missing));

    TEETCertificatesCache cache;
    // With a cache set, the same PEM file loads in both modes and is kept once per kind, under
    // ccaCAProdukcni and ccaTestovaci.
    eet.CertificatesCache = &cache;
    const QString pem = Playground + QStringLiteral("/cert.pem");
    // The loader takes the playground end certificate itself as the CA; its common name shows
    // which certificate was read.
    EXPECT_TRUE(eet.LoadCACertifivateFromFile(pem, message));
    EXPECT_EQ(eet.CACertificate->SubjectCommonName(), QStringLiteral("CZ00000019"));
    eet.SetNeprodukcni(true);
    EXPECT_TRUE(eet.LoadCACertifivateFromFile(pem, message));
    EXPECT_NE(cache.FindCertificate(ccaCAProdukcni, pem), nullptr);
    EXPECT_NE(cache.FindCertificate(ccaTestovaci, pem), nullptr);
}

} // namespace
