/*
 * Tests the certificate helpers used by the EET client: ID strings built from the common name and
 * serial, their comparison, list and detail texts, store searches by exact ID or bare name with
 * validity, signing and issuer filters, and the loading of PFX and CA files. The fixture makes its
 * certificates once per suite with openssl through CertFactory and imports four signing candidates
 * into an NSS database. Each test then points the certificate store at that database, opens its MY
 * store and sets the Czech locale that the date texts need. Tests that need other certificates
 * make them in their own temporary folder.
 */
#include "eet/EETUtils.h"

#include "czechnames.h"
#include "inhouse/Exception.h"
#include "platform/certstore.h"
#include "support/certtools.h"
#include "support/testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Validity bounds in the year-first form ending in Z that the factory takes; they appear as
// 05.01.2024 and 31.12.2035 in the texts.
const QString Valid2024 = QStringLiteral("20240105120000Z");
const QString Valid2035 = QStringLiteral("20351231120000Z");

// Subject and serial of a certificate valid from 2024 to 2035. The issuer names another
// certificate of the same factory, such as "ca"; certificates made without one show their own name
// as issuer, as the nocn list line below expects.
CertFields fieldsOf(const QString &subject, const QString &serial, const QString &issuer = QString())
{
    CertFields s(subject, serial);
    s.notBefore = Valid2024;
    s.notAfter = Valid2035;
    s.issuer = issuer;
    return s;
}

// Certificates made by openssl, and an NSS database whose personal store holds the signing ones.
class EETUtilsTest : public ::testing::Test
{
protected:
    // Runs once for the suite; the raw pointers live until TearDownTestSuite deletes them.
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        f_ = new CertFactory(dir_->file(QStringLiteral("certs")));
        CertFields ca = fieldsOf(QStringLiteral("/CN=Test CA/O=Test Org"), QStringLiteral("01"));
        // Marked as a CA so that certificates naming "ca" can be issued by it.
        ca.extensions = {QStringLiteral("basicConstraints=critical,CA:TRUE")};
        f_->make(QStringLiteral("ca"), ca);
        // Serial 0A1B00FF has its high bit clear and keeps its four bytes; serial 80 below needs a
        // leading 00 byte in DER and shows as 0080.
        f_->make(QStringLiteral("plain"), fieldsOf(QStringLiteral("/CN=CZ1212121218"),
                                                   QStringLiteral("0A1B00FF"), QStringLiteral("ca")));
        f_->make(QStringLiteral("czech"), fieldsOf(QStringLiteral("/CN=Řízení"), QStringLiteral("80")));
        CertFields bmp = fieldsOf(QStringLiteral("/CN=Řízení"), QStringLiteral("81"));
        // The same name under the pkix string mask; the tests expect its ID and list text to match
        // those of the UTF-8 one.
        bmp.stringMask = QStringLiteral("pkix");
        f_->make(QStringLiteral("czechbmp"), bmp);
        // No common name: the ID gets an empty name part and the texts fall back to the
        // organisation.
        f_->make(QStringLiteral("nocn"), fieldsOf(QStringLiteral("/O=Jen Organizace"), QStringLiteral("00")));
        // The store: two certificates named Podpis (one expired), one named Sifrovani whose key
        // may not sign, and an expired one named Prosly. Bare names are ASCII, as name parts
        // keep only well-formed UTF-8 of the low bytes.
        CertFields expired =
            fieldsOf(QStringLiteral("/CN=Podpis"), QStringLiteral("10"), QStringLiteral("ca"));
        expired.notBefore = QStringLiteral("20160101000000Z");
        expired.notAfter = QStringLiteral("20190101000000Z");
        f_->make(QStringLiteral("expired"), expired);
        // Reuses the expired dates and issuer with a new name and serial.
        expired.subject = QStringLiteral("/CN=Prosly");
        expired.serial = QStringLiteral("13");
        f_->make(QStringLiteral("stale"), expired);
        f_->make(QStringLiteral("signer"),
                 fieldsOf(QStringLiteral("/CN=Podpis"), QStringLiteral("11"), QStringLiteral("ca")));
        CertFields cipher =
            fieldsOf(QStringLiteral("/CN=Sifrovani"), QStringLiteral("12"), QStringLiteral("ca"));
        // Key usage without digital signature, so a sign-only search must pass this certificate
        // over.
        cipher.extensions = {QStringLiteral("keyUsage=keyEncipherment")};
        f_->make(QStringLiteral("cipher"), cipher);
        NssDatabase db(dir_->file(QStringLiteral("nssdb")), QString());
        // Import order is expired, signer, cipher, stale; the bare-name test reads the store order
        // rather than assuming it.
        for (const char *name : {"expired", "signer", "cipher", "stale"})
            db.importPfx(f_->pfx(QString::fromLatin1(name), QStringLiteral("x")), QStringLiteral("x"));
    }
    static void TearDownTestSuite()
    {
        // Restores the default store folder once every test of the suite is done.
        platform::certstore::setDatabaseFolder(QString());
        delete f_;
        delete dir_;
    }
    void SetUp() override
    {
        // Dates in list and detail texts follow the default locale, so each test starts in Czech
        // and TearDown goes back to C.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        platform::certstore::setDatabaseFolder(dir_->file(QStringLiteral("nssdb")));
        store_.SystemStores = {QStringLiteral("MY")};
        // Opens the personal store MY of the database set just above; the tests search this one
        // store object.
        store_.Open();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static TElX509Certificate load(const QString &name)
    {
        TElX509Certificate c;
        c.LoadFromBufferDER(f_->der(name));
        return c;
    }
    static QString id(const QString &name)
    {
        const TElX509Certificate c = load(name);
        return GetCertificateIDString(&c);
    }
    // FindCertificate sets onlyInvalid to tell whether candidates were seen but refused; callers
    // seed it with the opposite value to prove it is written.
    const TElX509Certificate *find(const QString &idString, bool onlyValid, bool onlyForSign,
                                   const QString &issuer, bool &onlyInvalid) const
    {
        return FindCertificate(idString, store_, onlyValid, onlyForSign, issuer, onlyInvalid);
    }

    static inline TestDir *dir_ = nullptr;
    static inline CertFactory *f_ = nullptr;
    TElWinCertStorage store_;
};

TEST_F(EETUtilsTest, IdStringIsNamePartHashAndSerialBytes)
{
    // An ID is the name part, '#', and the serial as uppercase hex bytes.
    EXPECT_EQ(id(QStringLiteral("plain")), QStringLiteral("CZ1212121218#0A1B00FF"));
    EXPECT_EQ(id(QStringLiteral("czech")),
              QStringLiteral("X#0080")); // Ř -> 'X', then 0xED starts no sequence
    EXPECT_EQ(id(QStringLiteral("czechbmp")), QStringLiteral("X#0081"));
    // nocn has no common name and serial 00, so its ID is just "#00".
    EXPECT_EQ(id(QStringLiteral("nocn")), QStringLiteral("#00"));
    EXPECT_EQ(GetCertificateIDString(nullptr), QString());
    // Leading zero bytes are kept: 00 0A FF becomes "000AFF".
    EXPECT_EQ(CertificateSerialNumberToString(QByteArray::fromHex("000aff")), QStringLiteral("000AFF"));
}

TEST_F(EETUtilsTest, IdStringsCompareTrimmedAndWithoutCase)
{
    // Comparison trims both sides and ignores case, Czech letters included, but a longer serial
    // part makes a different ID.
    EXPECT_TRUE(IsEqualCertificateIdString(QStringLiteral(" cz1#0a\t"), QStringLiteral("CZ1#0A")));
    EXPECT_TRUE(IsEqualCertificateIdString(QStringLiteral("řízení#01"), QStringLiteral("ŘÍZENÍ#01")));
    EXPECT_FALSE(IsEqualCertificateIdString(QStringLiteral("CZ1#0A"), QStringLiteral("CZ1#0A0")));
}

TEST_F(EETUtilsTest, ListLineAndDetailText)
{
    const TElX509Certificate plain = load(QStringLiteral("plain"));
    // The list line is the name, two spaces, the validity as dd.MM.yyyy under the Czech locale,
    // two spaces, and the issuer's common name.
    EXPECT_EQ(CertificateToListBoxString(&plain),
              QStringLiteral("CZ1212121218  platný 05.01.2024 - 31.12.2035  Vystavil: Test CA"));
    // Detail lines end in CRLF, and the serial is shown as byte pairs split by spaces.
    EXPECT_EQ(CertificateToDetailString(&plain),
              QStringLiteral("Název: CZ1212121218\r\nSN: 0A 1B 00 FF\r\nPlatný od: 05.01.2024\r\n"
                             "Platný do: 31.12.2035\r\nVystavitel: Test CA\r\n"));
    const TElX509Certificate nocn = load(QStringLiteral("nocn"));
    // Without a common name, both the name and the issuer fall back to the organisation.
    EXPECT_EQ(CertificateToListBoxString(&nocn),
              QStringLiteral("Jen Organizace  platný 05.01.2024 - 31.12.2035  Vystavil: Jen Organizace"));
    EXPECT_TRUE(
        CertificateToDetailString(&nocn).startsWith(QStringLiteral("Název: Jen Organizace\r\nSN: 00\r\n")));
    const TElX509Certificate czech = load(QStringLiteral("czechbmp"));
    // Unlike the ID, which reduces Ř to X, the list line shows the full name of the pkix-mask
    // certificate.
    EXPECT_TRUE(CertificateToListBoxString(&czech).startsWith(QStringLiteral("Řízení  platný")));
    // A null certificate gives empty text for both texts.
    EXPECT_EQ(CertificateToListBoxString(nullptr), QString());
    EXPECT_EQ(CertificateToDetailString(nullptr), QString());
}

TEST_F(EETUtilsTest, FindsExactIdsWhateverTheirCaseAndValidity)
{
    bool onlyInvalid = true;
    const QString signer = id(QStringLiteral("signer"));
    // Spaces around the ID and lowercase letters still find the exact certificate, and a success
    // clears onlyInvalid.
    const TElX509Certificate *c = find(QStringLiteral("  ") + signer.toLower() + QStringLiteral(" "), true,
                                       true, QString(), onlyInvalid);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GetCertificateIDString(c), signer);
    EXPECT_FALSE(onlyInvalid);
    c = find(id(QStringLiteral("expired")), true, true, QString(), onlyInvalid); // exact: no validity test
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GetCertificateIDString(c), id(QStringLiteral("expired")));
    // A known name with an unknown serial finds nothing: an ID with '#' does not fall back to a
    // bare-name search, and onlyInvalid stays false.
    EXPECT_EQ(find(QStringLiteral("Podpis#FF"), false, false, QString(), onlyInvalid), nullptr);
    EXPECT_FALSE(onlyInvalid);
}

TEST_F(EETUtilsTest, BareNameTakesTheFirstCertificateThatPassesTheFilters)
{
    bool onlyInvalid = true;
    // The bare name is trimmed and compared without case; with both filters on, the expired Podpis
    // is skipped and the valid one is returned.
    const TElX509Certificate *c = find(QStringLiteral(" podpis "), true, true, QString(), onlyInvalid);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GetCertificateIDString(c), id(QStringLiteral("signer")));
    EXPECT_FALSE(onlyInvalid);
    const TElX509Certificate *first = nullptr;
    // The first Podpis entry in the store's own order is found here, so the unfiltered expectation
    // does not depend on import order.
    for (int i = 0; i < store_.Count() && first == nullptr; ++i)
        if (GetCertificateIDString(store_.Certificates(i)).startsWith(QStringLiteral("Podpis#")))
            first = store_.Certificates(i);
    EXPECT_EQ(find(QStringLiteral("Podpis"), false, false, QString(), onlyInvalid), first); // unfiltered
}

TEST_F(EETUtilsTest, BareNameRefusedAsInvalidOrUnableToSignReportsIt)
{
    // onlyInvalid is true when a name matched but every match failed a filter: Prosly fails
    // validity, Sifrovani fails the sign filter though valid and is found once that filter is off,
    // and Nikdo matches nothing, so the flag stays false.
    const struct
    {
        const char *name;
        bool onlyValid;
        bool onlyForSign;
        bool found;
        bool onlyInvalid;
    } cases[] = {
        {"Prosly", true, true, false, true},     {"Prosly", true, false, false, true},
        {"Prosly", false, true, true, false},    {"Sifrovani", true, true, false, true},
        {"Sifrovani", true, false, true, false}, {"Nikdo", true, true, false, false},
    };
    for (const auto &c : cases) {
        // Seeded with the opposite of the expectation so that each row proves the flag is written.
        bool onlyInvalid = !c.onlyInvalid;
        const TElX509Certificate *cert =
            find(QString::fromUtf8(c.name), c.onlyValid, c.onlyForSign, QString(), onlyInvalid);
        EXPECT_EQ(cert != nullptr, c.found) << c.name << c.onlyValid << c.onlyForSign;
        EXPECT_EQ(onlyInvalid, c.onlyInvalid) << c.name << c.onlyValid << c.onlyForSign;
    }
}

TEST_F(EETUtilsTest, IssuerFilterUsesCommonNameForIdsAndOrganisationForBareNames)
{
    bool onlyInvalid = false;
    const QString signer = id(QStringLiteral("signer"));
    // For an exact ID the issuer filter is matched against the issuer's common name, without case.
    EXPECT_NE(find(signer, true, true, QStringLiteral("test ca"), onlyInvalid), nullptr);
    // An exact ID whose issuer differs stops the search, although the bare name would pass.
    EXPECT_EQ(find(signer, true, true, QStringLiteral("Test Org"), onlyInvalid), nullptr);
    // For a bare name the filter is matched against the issuer's organisation instead, so Test Org
    // passes and Test CA fails.
    EXPECT_NE(find(QStringLiteral("Podpis"), true, true, QStringLiteral("TEST ORG"), onlyInvalid), nullptr);
    EXPECT_EQ(find(QStringLiteral("Podpis"), true, true, QStringLiteral("Test CA"), onlyInvalid), nullptr);
}

TEST_F(EETUtilsTest, ValidityIsComparedInUtc)
{
    TestDir work;
    CertFactory f(work.file(QStringLiteral("c")));
    // Valid for the next half hour: local Prague time is already past that bound in digits.
    CertFields soon(QStringLiteral("/CN=Brzy"), QStringLiteral("01"));
    // notAfter is 30 minutes past now in UTC digits, and the certificate must count as valid.
    soon.notAfter =
        QDateTime::currentDateTimeUtc().addSecs(1800).toString(QStringLiteral("yyyyMMddHHmmss'Z'"));
    f.make(QStringLiteral("soon"), soon);
    TElX509Certificate c;
    c.LoadFromBufferDER(f.der(QStringLiteral("soon")));
    EXPECT_TRUE(CertificateIsNowValid(&c));
    const TElX509Certificate expired = load(QStringLiteral("expired"));
    // expired ended in 2019, and a null certificate gives false.
    EXPECT_FALSE(CertificateIsNowValid(&expired));
    EXPECT_FALSE(CertificateIsNowValid(nullptr));
}

TEST_F(EETUtilsTest, DetailFromIdStringJoinsLinesOrSaysNotFound)
{
    // The detail is looked up in the store folder set by SetUp; an ID that matches nothing gives
    // "nenalezen", and blank input gives empty text.
    EXPECT_EQ(CertDetailFromIdString(QStringLiteral("Nikdo#01")), QStringLiteral("nenalezen"));
    EXPECT_EQ(CertDetailFromIdString(QStringLiteral("   ")), QString());
    const QString detail = CertDetailFromIdString(id(QStringLiteral("signer")));
    // A found certificate gives its detail text with each CRLF replaced by the marker "#CRLF#".
    EXPECT_EQ(detail, QStringLiteral("Název: Podpis#CRLF#SN: 11#CRLF#Platný od: 05.01.2024#CRLF#"
                                     "Platný do: 31.12.2035#CRLF#Vystavitel: Test CA#CRLF#"));
}

// Zavex keeps the ID string as CERT wrote it; that text, as the next request brings it back
// (trimmed), finds the certificate again, for CERTINFO and the EET command alike.
TEST(EETUtilsCzechNames, AnIdStringAsWrittenFindsItsCertificate)
{
    // Builds its own database from the kCzechNames table, one certificate per entry, with the
    // entry's serial also serving as its factory name.
    TestDir dir;
    CertFactory f(dir.file(QStringLiteral("certs")));
    NssDatabase db(dir.file(QStringLiteral("nssdb")), QString());
    for (const CzechName &n : kCzechNames) {
        f.make(QString::fromLatin1(n.serial),
               fieldsOf(QStringLiteral("/CN=") + QString::fromUtf8(n.commonName),
                        QString::fromLatin1(n.serial)));
        db.importPfx(f.pfx(QString::fromLatin1(n.serial), QStringLiteral("x")), QStringLiteral("x"));
    }
    platform::certstore::setDatabaseFolder(db.folder());
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    TElWinCertStorage store;
    store.SystemStores = {QStringLiteral("MY")};
    store.Open();
    // For each entry the ID must equal the stored one, and the written form, its trimmed and
    // lowercased variants and the exact ID must all find that certificate.
    for (const CzechName &n : kCzechNames) {
        SCOPED_TRACE(n.commonName);
        const QString written = QString::fromUtf8(n.written);
        TElX509Certificate own;
        own.LoadFromBufferDER(f.der(QString::fromLatin1(n.serial)));
        EXPECT_EQ(GetCertificateIDString(&own), QString::fromUtf8(n.id)) << "what CERT writes stays";
        for (const QString &asked :
             {written, written.trimmed(), written.toLower(), QString::fromUtf8(n.id)}) {
            bool onlyInvalid = true;
            const TElX509Certificate *found =
                FindCertificate(asked, store, true, true, QString(), onlyInvalid);
            ASSERT_NE(found, nullptr) << asked.toStdString();
            EXPECT_EQ(GetCertificateIDString(found), QString::fromUtf8(n.id));
        }
        // The detail looked up by the trimmed written form starts with the full common name and
        // the serial.
        EXPECT_TRUE(CertDetailFromIdString(written.trimmed())
                        .startsWith(QStringLiteral("Název: ") + QString::fromUtf8(n.commonName) +
                                    QStringLiteral("#CRLF#SN: ") + QString::fromLatin1(n.serial)))
            << CertDetailFromIdString(written.trimmed()).toStdString();
    }
    bool onlyInvalid = false;
    EXPECT_EQ(FindCertificate(QStringLiteral("Jana Ro~ikov#40"), store, false, false, QString(), onlyInvalid),
              nullptr)
        << "the blank of the control character is part of the ID";
    // Resets folder and locale here, since this test has no fixture teardown to do it.
    platform::certstore::setDatabaseFolder(QString());
    QLocale::setDefault(QLocale::c());
}

TEST_F(EETUtilsTest, PfxLoaderReportsMissingFileWrongPasswordAndBadContent)
{
    TestDir work;
    // A legacy-format PFX made with the password heslo loads with its private key and leaves the
    // message as it was.
    const QString legacy = f_->pfx(QStringLiteral("plain"), QStringLiteral("heslo"), true);
    QString message = QStringLiteral("untouched");
    std::unique_ptr<TElX509Certificate> c =
        LoadPFXCertifivateFromFile(legacy, QStringLiteral("heslo"), message);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->PrivateKeyExists());
    EXPECT_EQ(GetCertificateIDString(c.get()), QStringLiteral("CZ1212121218#0A1B00FF"));
    EXPECT_EQ(message, QStringLiteral("untouched"));

    // A wrong password gives a message that names the file and suggests a mistyped password.
    EXPECT_FALSE(LoadPFXCertifivateFromFile(legacy, QStringLiteral("jiné"), message));
    EXPECT_EQ(message,
              QStringLiteral("Certifikát [%1] nelze načíst, může být chybně zadané heslo").arg(legacy));
    // The file name contains "%s", and the expected message is built by concatenation, so the name
    // must appear in it literally.
    const QString missing = work.file(QStringLiteral("%s.pfx"));
    EXPECT_FALSE(LoadPFXCertifivateFromFile(missing, QString(), message));
    EXPECT_EQ(message, QStringLiteral("Soubor certifikátu [") + missing + QStringLiteral("] neexistuje"));
    const QString junk = work.write(QStringLiteral("junk.pfx"), "not a pfx");
    // Content that is not a PFX gets the prefix followed by a reason, shown by the longer message.
    EXPECT_FALSE(LoadPFXCertifivateFromFile(junk, QString(), message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Certifikát [%1] nelze načíst - ").arg(junk)))
        << message.toStdString();
    EXPECT_GT(message.size(), QStringLiteral("Certifikát [%1] nelze načíst - ").arg(junk).size());
}

// Files beyond the bound are refused unread with the loader's message (sparse files of 9 GB, so
// the test costs nothing); one at the bound is read.
TEST_F(EETUtilsTest, CertificateFilesBeyondTheBoundAreRefusedUnread)
{
    TestDir work;
    // Makes a file of the given size by resizing it, without writing data.
    const auto sized = [&](const char *name, qint64 size) {
        QFile f(work.file(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));
        return f.fileName();
    };
    // 9LL << 30 bytes is 9 GiB.
    const QString huge = sized("huge.pfx", 9LL << 30), hugeCa = sized("huge.crt", 9LL << 30);
    const QString justOver = sized("over.pem", kMaxCertificateFile + 1),
                  atBound = sized("at.pfx", kMaxCertificateFile);
    QString message;
    // Both loaders refuse before reading, each with its own prefix and the size limit in the
    // message.
    EXPECT_FALSE(LoadPFXCertifivateFromFile(huge, QString(), message));
    EXPECT_EQ(message,
              QStringLiteral("Certifikát [%1] nelze načíst - soubor je větší než 1024 KiB").arg(huge));
    EXPECT_FALSE(GetCACertifivateFromFile(hugeCa, false, message));
    EXPECT_EQ(message,
              QStringLiteral("SSL certifikát [%1] nelze načíst - soubor je větší než 1024 KiB").arg(hugeCa));
    // One byte past kMaxCertificateFile is already refused.
    EXPECT_FALSE(GetCACertifivateFromFile(justOver, false, message));
    EXPECT_EQ(
        message,
        QStringLiteral("SSL certifikát [%1] nelze načíst - soubor je větší než 1024 KiB").arg(justOver));
    // A file of exactly kMaxCertificateFile bytes is read and then fails on its content.
    EXPECT_FALSE(LoadPFXCertifivateFromFile(atBound, QString(), message));
    EXPECT_FALSE(message.contains(QStringLiteral("větší"))) << "read, and refused for its content";
}

TEST_F(EETUtilsTest, CaFileIsPemByItsExtensionAndDerOtherwise)
{
    TestDir work;
    // PEM and DER copies of the CA under four names; the expected results show that the extension
    // alone decides the format, with its case ignored.
    QFile::copy(f_->path(QStringLiteral("ca"), QStringLiteral("pem")), work.file(QStringLiteral("x.PeM")));
    QFile::copy(f_->path(QStringLiteral("ca"), QStringLiteral("der")), work.file(QStringLiteral("x.cer")));
    QFile::copy(f_->path(QStringLiteral("ca"), QStringLiteral("pem")), work.file(QStringLiteral("pem.crt")));
    QFile::copy(f_->path(QStringLiteral("ca"), QStringLiteral("der")), work.file(QStringLiteral("der.pem")));
    QString message;
    // x.PeM reads as PEM and x.cer as DER, and both give the Test CA common name.
    for (const char *good : {"x.PeM", "x.cer"}) {
        const std::unique_ptr<TElX509Certificate> c =
            GetCACertifivateFromFile(work.file(QString::fromLatin1(good)), false, message);
        ASSERT_TRUE(c) << good;
        EXPECT_EQ(c->SubjectCommonName(), QStringLiteral("Test CA"));
    }
    // DER bytes in a .pem file fail with the bare message, with no reason appended.
    EXPECT_FALSE(GetCACertifivateFromFile(work.file(QStringLiteral("der.pem")), false, message));
    EXPECT_EQ(message,
              QStringLiteral("SSL certifikát [%1] nelze načíst").arg(work.file(QStringLiteral("der.pem"))));
    // PEM text in a .crt file is read as DER and fails with a reason after the dash.
    EXPECT_FALSE(GetCACertifivateFromFile(work.file(QStringLiteral("pem.crt")), false, message));
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("SSL certifikát [%1] nelze načíst - ").arg(work.file(QStringLiteral("pem.crt")))));
    // A missing CA file has its own message.
    EXPECT_FALSE(GetCACertifivateFromFile(work.file(QStringLiteral("none.crt")), false, message));
    EXPECT_EQ(
        message,
        QStringLiteral("SSL soubor certifikátu [%1] neexistuje").arg(work.file(QStringLiteral("none.crt"))));
}

TEST_F(EETUtilsTest, BuiltInCaFileIsFoundInTheProgramsCertFolder)
{
    // Plants a DER copy of the test CA as cert/EET_CA.crt next to the test program.
    const QString certDir = QCoreApplication::applicationDirPath() + QStringLiteral("/cert");
    const QString file = certDir + QStringLiteral("/EET_CA.crt");
    ASSERT_TRUE(QDir().mkpath(certDir));
    ASSERT_TRUE(QFile::copy(f_->path(QStringLiteral("ca"), QStringLiteral("der")), file));
    // false finds the production file, and an empty name makes GetCACertifivateFromFile load it.
    EXPECT_EQ(FindCACertifivateFileName(false), file);
    QString message;
    EXPECT_TRUE(GetCACertifivateFromFile(QString(), false, message));
    // true looks for another file, absent here, so the loader reports that no file was found.
    EXPECT_EQ(FindCACertifivateFileName(true), QString());
    EXPECT_FALSE(GetCACertifivateFromFile(QString(), true, message));
    EXPECT_EQ(message, QStringLiteral("SSL soubor certifikátu nebyl nalezen"));
    // Removing the file and then the folder makes the lookup come back empty, so later tests find
    // no built-in file.
    QFile::remove(file);
    QDir().rmdir(certDir);
    EXPECT_EQ(FindCACertifivateFileName(false), QString());
}

} // namespace
