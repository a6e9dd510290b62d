// The EET command against a local EET service over TLS: the sale as the service judges it, every
// outcome in the result file, the service's certificate and the XML copies.
#include "eet/EETRIO.h"

#include "eet/EETSendToEET.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "support/certtools.h"
#include "support/eetservice.h"
#include "support/soappeer.h"
#include "support/testdir.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each test gets a fresh directory holding the playground PFX and service certificates issued by
// "EET Test CA" for 127.0.0.1.
class EETOnlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pfx_ = playgroundPfx(dir_.file(QStringLiteral("pg.p12")));
        certificates_ = makeServiceCertificates(dir_.file(QStringLiteral("ca")),
                                                QStringLiteral("EET Test CA"), QStringLiteral("127.0.0.1"));
    }

    // The variables set by the tests are removed and the environment is loaded again, the same
    // step useService takes after setting them, so the next test starts from the program's own
    // settings.
    void TearDown() override
    {
        ::unsetenv("TESSVAR_EET_URL_PLAYGROUND");
        ::unsetenv("SSL_CERT_FILE");
        platform::environment::load();
    }

    // The playground address is pointed at the local service, and the environment is reloaded so
    // the command reads the new address.
    void useService(const EETService &service, const QString &host = QStringLiteral("127.0.0.1"))
    {
        ::setenv("TESSVAR_EET_URL_PLAYGROUND", service.url(host).toUtf8().constData(), 1);
        platform::environment::load();
    }

    QStringList sale(const QStringList &extra) const
    {
        // The extra lines come before the fixed sale lines, so a key such as TIMEOUT may appear
        // twice in one request.
        return extra + QStringList{QStringLiteral("DIC_POPL=CZ00000019"),
                                   QStringLiteral("ID_PROVOZ=273"),
                                   QStringLiteral("ID_POKL=P/1"),
                                   QStringLiteral("PORAD_CIS=2017.0001"),
                                   QStringLiteral("DAT_TRZBY=15.03.2017 14:05:09"),
                                   QStringLiteral("DAT_ODESL=15.03.2017"),
                                   QStringLiteral("CELK_TRZBA=100"),
                                   QStringLiteral("REZIM=0"),
                                   QStringLiteral("NEPRODUKCNI=ANO"),
                                   QStringLiteral("CERTIFIKATSOUBOR=") + pfx_,
                                   QStringLiteral("CERTIFIKATHESLO=eet"),
                                   QStringLiteral("CACERTIFIKAT=") + certificates_.CaFile,
                                   QStringLiteral("TIMEOUT=10"),
                                   QStringLiteral("SOUBORVYSLEDEK=vysledek.txt")};
    }

    // The command's result file as KEY=VALUE lines; no message box may appear.
    QStringList run(const QStringList &lines)
    {
        TEETSendingParameter param;
        // FilePath ends in a slash; it is the folder the {PATH} of the copy names stands for.
        param.FilePath = dir_.path() + QLatin1Char('/');
        QStringList boxes;
        // Message boxes go to the callback, and any text it receives fails the test.
        SendToEET(TStringList(lines), param, [&boxes](const QString &text) { boxes.append(text); });
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        // The result is decoded from the ANSI code page and then removed, so the next run cannot
        // read an old result.
        QStringList out = platform::codepage::fromAnsi(dir_.read(QStringLiteral("vysledek.txt")))
                              .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QFile::remove(dir_.file(QStringLiteral("vysledek.txt")));
        return out;
    }

    static QString value(const QStringList &lines, const char *key)
    {
        // The first line starting with the key and "=" gives the value; a missing key and an empty
        // value both read as an empty string.
        const QString prefix = QString::fromLatin1(key) + u'=';
        for (const QString &line : lines)
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return {};
    }

    TestDir dir_;
    QString pfx_;
    EETServiceCertificates certificates_;
};

TEST_F(EETOnlineTest, EachAnswerOfTheServiceGivesItsResult)
{
    // Each row is a service mode and an OVERENI value, with the RESULT expected and one key's
    // expected value; mode "test" answers TESTOK only when OVERENI=ANO.
    const struct
    {
        const char *mode;
        const char *overeni;
        const char *result;
        const char *key;
        const char *expected;
    } cases[] = {
        {"ok", "NE", "OK", "FIK", "b3a09b52-7c87-4014-a496-4c7a53cf9125-ff"},
        {"warnings", "NE", "OK", "EETWARNING",
         "1 - DIC poplatnika v datove zprave se neshoduje s DIC v certifikatu#CRLF#"
         "5 - Datum a cas prijeti trzby je vyrazne v minulosti"},
        {"error", "NE", "ERROR", "EETERROR", "Chyba  : 3 - Datova zprava evidovane trzby nebyla zpracovana"},
        {"test", "ANO", "TESTOK", "DAT_ODMIT", "15.03.2017 14:05:10"},
        {"test", "NE", "ERROR", "EETERROR",
         "Chyba  : Datovou zpravu evidovane trzby v overovacim modu se podarilo zpracovat"},
        {"fault", "NE", "ERROR", "COMMUNICATORERROR", "Chyba při odeslání tržby : Interni chyba sluzby"},
        {"http500", "NE", "CONNECTTIMEOUTERROR", "COMMUNICATORERROR", ""},
    };
    for (const auto &c : cases) {
        const EETService service(certificates_, QString::fromLatin1(c.mode));
        useService(service);
        const QStringList out = run(sale({QStringLiteral("OVERENI=") + QString::fromLatin1(c.overeni)}));
        EXPECT_EQ(value(out, "RESULT"), QString::fromLatin1(c.result)) << c.mode << "\n"
                                                                       << out.join(u'\n').toStdString();
        // The warnings' codes and texts are joined with #CRLF#, so they stay on one line.
        EXPECT_EQ(value(out, c.key), QString::fromUtf8(c.expected)) << c.mode;
        EXPECT_EQ(value(out, "COMMUNICATORWARNING"), QString()) << c.mode;
        // Exactly one request reaches the service in every case, with a valid signature and the
        // quoted SOAPAction.
        const QList<EETService::Request> requests = service.requests();
        ASSERT_EQ(requests.size(), 1) << c.mode;
        EXPECT_TRUE(requests[0].SignatureOk) << requests[0].Xmlsec.toStdString();
        EXPECT_EQ(requests[0].SoapAction, QStringLiteral("\"http://fs.mfcr.cz/eet/OdeslaniTrzby\""));
        // DAT_ODESL, DOBAODESL and DAT_PRIJ are written only when RESULT is OK, while PKP has its
        // full length in every case.
        const bool ok = QByteArray(c.result) == "OK";
        EXPECT_EQ(value(out, "DAT_ODESL"), ok ? QStringLiteral("15.03.2017") : QString()) << c.mode;
        EXPECT_EQ(value(out, "DOBAODESL").isEmpty(), !ok) << c.mode;
        EXPECT_EQ(value(out, "DAT_PRIJ"), ok ? QStringLiteral("15.03.2017 14:05:10") : QString()) << c.mode;
        EXPECT_EQ(value(out, "PKP").size(), 344) << c.mode;
    }
}

// A hostile service: its texts never make a line of their own, its entities are never expanded,
// its trickle and its endless answer are bounded by the sale's time-out and the answer's cap.
TEST_F(EETOnlineTest, AHostileServiceGetsNoLineAndNoTimeOfItsOwn)
{
    const struct
    {
        const char *mode;
        const char *result;
        const char *key;
        const char *expected; // a part of the key's value
    } cases[] = {
        {"inject", "ERROR", "EETERROR", "Chyba  : 3 - A FIK=FAKE  x"},
        {"entities", "ERROR", "COMMUNICATORERROR", "(DTD) is not allowed"},
        {"trickle", "READTIMEOUTERROR", "RESULT", "READTIMEOUTERROR"},
        {"endless", "ERROR", "COMMUNICATORERROR", "The answer is larger than 16777216 bytes"},
    };
    for (const auto &c : cases) {
        const EETService service(certificates_, QString::fromLatin1(c.mode));
        useService(service);
        QElapsedTimer clock;
        clock.start();
        const QStringList out = run(sale({QStringLiteral("TIMEOUT=2")}));
        EXPECT_LT(clock.elapsed(), 15000) << c.mode; // a trickle of the whole answer would take 25 s
        EXPECT_EQ(value(out, "RESULT"), QString::fromLatin1(c.result)) << c.mode << "\n"
                                                                       << out.join(u'\n').toStdString();
        EXPECT_TRUE(value(out, c.key).contains(QString::fromUtf8(c.expected)))
            << c.mode << ": " << out.join(u'\n').toStdString();
        // No hostile answer may produce a FIK line, and every result line must keep its KEY=VALUE
        // form.
        EXPECT_EQ(value(out, "FIK"), QString()) << c.mode;
        for (const QString &line : out)
            EXPECT_TRUE(line.contains(u'=')) << c.mode << ": " << line.toStdString();
        EXPECT_EQ(service.requests().size(), 1) << c.mode;
    }
}

// The sale is signed data of the taxpayer: never sent in clear, whatever the address says.
TEST_F(EETOnlineTest, APlainHttpAddressGetsNoSale)
{
    // The peer answers plain HTTP; the check after the run shows it got no request at all.
    SoapPeer clear({SoapPeer::Answer{.Body = "<nothing/>"}});
    ::setenv("TESSVAR_EET_URL_PLAYGROUND", clear.url().toUtf8().constData(), 1);
    platform::environment::load();
    ASSERT_TRUE(clear.url().startsWith(QStringLiteral("http://")));
    const QStringList out = run(sale({}));
    EXPECT_EQ(value(out, "RESULT"), QStringLiteral("ERROR"));
    EXPECT_TRUE(value(out, "COMMUNICATORERROR").contains(QStringLiteral("Only https addresses are used")))
        << out.join(u'\n').toStdString();
    EXPECT_TRUE(clear.requests().isEmpty());
}

TEST_F(EETOnlineTest, AnswerForAnotherUuidIsAnError)
{
    const EETService service(certificates_, QStringLiteral("foreign"));
    useService(service);
    const QStringList out = run(sale({}));
    EXPECT_EQ(value(out, "RESULT"), QStringLiteral("ERROR"));
    const QByteArray body = service.requests().value(0).Body;
    // The attribute's opening text, uuid_zpravy=" , is 13 characters long, so the UUID's 36
    // characters begin 13 bytes after it.
    const qsizetype at = body.indexOf("uuid_zpravy=\"") + 13;
    const QString uuid = QString::fromLatin1(body.mid(at, 36));
    EXPECT_EQ(value(out, "COMMUNICATORERROR"),
              QStringLiteral("Liší se UID požadavku [%1] a odpovědi [00000000-0000-4000-8000-000000000000]")
                  .arg(uuid));
    EXPECT_EQ(value(out, "FIK"), QString());
}

TEST_F(EETOnlineTest, SilentServiceIsAReadTimeoutAndOnlyTheRequestIsCopied)
{
    const EETService service(certificates_, QStringLiteral("silent"));
    useService(service);
    // The copy names use {PATH} and {PORAD_CIS}, and the service never answers within the
    // one-second time-out.
    const QStringList out = run(sale({QStringLiteral("TIMEOUT=1"), QStringLiteral("ULOZITXMLZADOST=ANO"),
                                      QStringLiteral("ULOZITXMLODPOVED=ANO"),
                                      QStringLiteral("SOUBORXMLZADOST={PATH}Z\\{PORAD_CIS}.xml"),
                                      QStringLiteral("SOUBORXMLODPOVED={PATH}O\\{PORAD_CIS}.xml")}));
    EXPECT_EQ(value(out, "RESULT"), QStringLiteral("READTIMEOUTERROR"));
    // The reported name is the folder in upper case plus "Z\2017_0001.xml": the dot of 2017.0001
    // became an underscore, and the file was written under the Z subfolder.
    const QString copy = (dir_.path() + u'/').toUpper() + QStringLiteral("Z\\2017_0001.xml");
    EXPECT_EQ(value(out, "SOUBORXMLZADOST"), copy);
    EXPECT_EQ(value(out, "SOUBORXMLODPOVED"), QString());
    EXPECT_EQ(dir_.read(QStringLiteral("Z/2017_0001.xml")), service.requests().value(0).Body);
    // With no answer there is no response copy, and its folder O is not created.
    EXPECT_FALSE(dir_.exists(QStringLiteral("O")));
}

TEST_F(EETOnlineTest, CopiesAreNumberedUnlessOverwritten)
{
    const EETService service(certificates_, QStringLiteral("ok"));
    useService(service);
    const QStringList copies = {QStringLiteral("ULOZITXMLZADOST=ANO"), QStringLiteral("ULOZITXMLODPOVED=ANO"),
                                QStringLiteral("SOUBORXMLZADOST=z.xml"),
                                QStringLiteral("SOUBORXMLODPOVED=o.xml")};
    EXPECT_EQ(value(run(sale(copies)), "SOUBORXMLZADOST"), dir_.file(QStringLiteral("z.xml")));
    // The second run finds z.xml and o.xml taken and writes z~0.xml and o~0.xml.
    QStringList out = run(sale(copies));
    EXPECT_EQ(value(out, "SOUBORXMLZADOST"), dir_.file(QStringLiteral("z~0.xml")));
    EXPECT_EQ(value(out, "SOUBORXMLODPOVED"), dir_.file(QStringLiteral("o~0.xml")));
    EXPECT_TRUE(dir_.read(QStringLiteral("o~0.xml")).contains("<eet:Potvrzeni fik="));
    // PREPSATEXISTXML overwrites z.xml with the third request's body.
    out = run(sale(QStringList{QStringLiteral("PREPSATEXISTXML=ANO")} + copies));
    EXPECT_EQ(value(out, "SOUBORXMLZADOST"), dir_.file(QStringLiteral("z.xml")));
    EXPECT_EQ(service.requests().value(2).Body, dir_.read(QStringLiteral("z.xml")));

    // With one file for both, SOUBORXML names the next free number, z~1.xml. The request and the
    // answer follow each other, separated by empty lines, and SOUBORXMLZADOST stays empty.
    out = run(sale(QStringList{QStringLiteral("ULOZITXMLDOJEDNOHOSOUBORU=ANO")} + copies));
    EXPECT_EQ(value(out, "SOUBORXML"), dir_.file(QStringLiteral("z~1.xml")));
    EXPECT_EQ(value(out, "SOUBORXMLZADOST"), QString());
    const QByteArray one = dir_.read(QStringLiteral("z~1.xml"));
    EXPECT_TRUE(one.startsWith("<?xml version=\"1.0\"?>\r\n<soap:Envelope "));
    EXPECT_TRUE(one.contains("</soap:Envelope>\r\n\r\n\r\n\r\n<soapenv:Envelope"));
    EXPECT_TRUE(one.endsWith("</soapenv:Envelope>\r\n"));
}

TEST_F(EETOnlineTest, AHandshakeThatNeverEndsIsAConnectTimeout)
{
    // The peer accepts the connection but never finishes the TLS handshake.
    SoapPeer::Options stalling;
    stalling.CertFile = certificates_.CertFile;
    stalling.KeyFile = certificates_.KeyFile;
    stalling.StallHandshake = true;
    const SoapPeer peer({}, stalling);
    ::setenv("TESSVAR_EET_URL_PLAYGROUND", peer.url(QStringLiteral("/eet")).toUtf8().constData(), 1);
    platform::environment::load();
    const QStringList out = run(sale({QStringLiteral("TIMEOUT=1")}));
    EXPECT_EQ(value(out, "RESULT"), QStringLiteral("CONNECTTIMEOUTERROR"));
    // The stalled handshake is reported only through RESULT, and COMMUNICATORERROR stays empty.
    EXPECT_EQ(value(out, "COMMUNICATORERROR"), QString());
}

// The service's certificate comes from a CA the sale does not name, so the connection fails with
// the validation warning and no request arrives.
TEST_F(EETOnlineTest, ServerOfAnotherCaNeverGetsTheSale)
{
    const EETServiceCertificates other = makeServiceCertificates(
        dir_.file(QStringLiteral("other")), QStringLiteral("Other CA"), QStringLiteral("127.0.0.1"));
    const EETService service(other, QStringLiteral("ok"));
    useService(service);
    const QStringList out = run(sale({}));
    EXPECT_EQ(value(out, "RESULT"), QStringLiteral("CONNECTTIMEOUTERROR"));
    EXPECT_EQ(value(out, "COMMUNICATORWARNING"),
              QStringLiteral("SSL komunikační certifikát EET [127.0.0.1] neprošel validací"));
    EXPECT_TRUE(service.requests().isEmpty());
}

// SSL_CERT_FILE is removed in TearDown.
TEST_F(EETOnlineTest, TheSystemStoreServesBesideTheCaFile)
{
    // The test CA stands in the system's store here.
    ::setenv("SSL_CERT_FILE", certificates_.CaFile.toUtf8().constData(), 1);
    const EETService service(certificates_, QStringLiteral("ok"));
    useService(service);
    const struct
    {
        QString caFile;
        const char *warning;
    } cases[] = {
        {dir_.file(QStringLiteral("missing.crt")), ""}, // its warning is emptied when the sending starts
        {playgroundCertPem(), "CA Certifikát CZ00000019 není platný (má prošlou platnost)"},
    };
    // A missing CA file, or an expired certificate given as the CA, still lets the sale through
    // the system store; only the expired one leaves a warning.
    for (const auto &c : cases) {
        const QStringList out = run(sale({QStringLiteral("CACERTIFIKAT=") + c.caFile}));
        EXPECT_EQ(value(out, "RESULT"), QStringLiteral("OK")) << out.join(u'\n').toStdString();
        EXPECT_EQ(value(out, "COMMUNICATORWARNING"), QString::fromUtf8(c.warning));
    }
}

// The service is started with its third argument set, and the sale ends as a connect timeout with
// no request received.
TEST_F(EETOnlineTest, Tls13OnlyServerCannotBeReached)
{
    const EETService service(certificates_, QStringLiteral("ok"), true);
    useService(service);
    const QStringList out = run(sale({}));
    EXPECT_EQ(value(out, "RESULT"), QStringLiteral("CONNECTTIMEOUTERROR"));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(EETOnlineTest, CertificateForAnotherNameGivesTheHostWarning)
{
    const EETServiceCertificates named = makeServiceCertificates(
        dir_.file(QStringLiteral("named")), QStringLiteral("EET Test CA"), QStringLiteral("pg.eet.cz"));
    const EETService service(named, QStringLiteral("ok"));
    useService(service);
    const QStringList out = run(sale({QStringLiteral("CACERTIFIKAT=") + named.CaFile}));
    EXPECT_EQ(value(out, "RESULT"), QStringLiteral("OK"));
    EXPECT_EQ(value(out, "COMMUNICATORWARNING"),
              QStringLiteral("certifikát SSL komunikace nebyl vystaven pro 0.0.1"));
}

// The host is lowercased with port and path dropped; the domain here is the host without its first
// label, pg.eet.cz giving eet.cz.
TEST(EETRIO, ExpectedHostAndDomain)
{
    EXPECT_EQ(EETExpectedHostName(QStringLiteral("https://PG.eet.cz:443/eet/services/EETServiceSOAP/v3")),
              QStringLiteral("pg.eet.cz"));
    EXPECT_EQ(EETServiceDomain(QStringLiteral("https://pg.eet.cz:443/eet/services/EETServiceSOAP/v3")),
              QStringLiteral("eet.cz"));
}

} // namespace
