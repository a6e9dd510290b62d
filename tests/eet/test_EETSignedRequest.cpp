/*
 * Tests the signed SOAP request: Vystrihni, the fixed signature template, and a sale signed with
 * the playground PFX. The fixture loads the PFX into a TEETTrzba, fills a sale, runs OdeslaniTrzby
 * on it and signs it with SignRequest. The tests then let xmlsec1 verify the message, recompute
 * the body digest over libxml2's exclusive canonical form, and compare the embedded token with the
 * certificate's DER bytes.
 */
#include "eet/EETSignedRequest.h"

#include "eet/EETTrzba.h"
#include "support/canonical.h"
#include "support/certtools.h"
#include "support/testdir.h"
#include "xml/soap.h"

#include <QCryptographicHash>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(EETSignedRequest, VystrihniCutsFromTheFirstStartThroughTheFollowingEnd)
{
    const struct
    {
        const char *text, *start, *end, *expected;
    } cases[] = {
        {"a<b>x</b><b>y</b>", "<b", "</b>", "<b>x</b>"},
        {"</b><b>x</b>", "<b", "</b>", "<b>x</b>"},
        {"<b>x", "<b", "</b>", ""},
        {"x</b>", "<b", "</b>", ""},
    };
    // Cutting starts at the first start marker and runs through the first end marker after it. An
    // earlier stray end marker is skipped, and a missing start or end gives an empty result.
    for (const auto &c : cases)
        EXPECT_EQ(Vystrihni(c.text, c.start, c.end), QByteArray(c.expected)) << c.text;
}

TEST(EETSignedRequest, TemplateIsOneCanonicalLineOfTheFixedLength)
{
    const QByteArray message = SignedMessageTemplate();
    // The template is a single line, so any change to its text changes this length.
    EXPECT_EQ(message.size(), 1921);
    EXPECT_TRUE(message.startsWith("<?xml version=\"1.0\"?><soap:Envelope xmlns:soap="));
    EXPECT_TRUE(message.endsWith("</soap:Header>${soap:Body}</soap:Envelope>"));
    EXPECT_EQ(message.count("<wsse:Reference URI=\"#TheCert\" ValueType="), 1);
    // Empty elements are written without a space before />, and only one self-closing tag remains.
    EXPECT_FALSE(message.contains(" />"));
    EXPECT_EQ(message.count("/>"), 1);
    // Each placeholder appears exactly once, so a single replacement fills it.
    for (const char *placeholder :
         {"${wsse:BinarySecurityToken}", "${ds:DigestValue}", "${ds:SignatureValue}", "${soap:Body}"})
        EXPECT_EQ(message.count(placeholder), 1) << placeholder;
}

// libxml2's exclusive canonical form of the element Body of Message with the prefix list "soap".
QByteArray canonicalBody(const QByteArray &message)
{
    // A message that does not parse gives an empty result, which matches no real body.
    const std::optional<xml::Document> doc = xml::Document::parse(message);
    return doc ? xml::exclusiveCanonical(xml::soap::body(*doc), {QStringLiteral("soap")}) : QByteArray();
}

class EETSignedRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString pfx = dir_.file(QStringLiteral("pg.p12"));
        playgroundPfx(pfx);
        QString message;
        ASSERT_TRUE(eet_.LoadPFXCertifivateFromFile(pfx, QStringLiteral("eet"), message));
        sale_ = eet_.NewTrzba();
        TrzbaDataType &d = *sale_->Data;
        d.dic_popl = QStringLiteral("CZ00000019");
        d.dic_poverujiciho.Set(QStringLiteral("CZ683555118"));
        d.id_provoz = 273;
        // id_pokl holds a space, hash, colon, semicolon and comma, so the signed body carries
        // characters other than letters and digits.
        d.id_pokl = QStringLiteral("/5546/RO24 #1:a;b,c");
        d.porad_cis = QStringLiteral("0/6460/ZQ42");
        // The 999 ms do not reach the body, which shows 12:00:00.
        d.dat_trzby.SetAsDateTime(QDateTime(QDate(2016, 7, 1), QTime(12, 0, 0, 999)));
        d.celk_trzba.DecimalString = QStringLiteral("34113.00");
        d.rezim = RezimType::_1;
        // OdeslaniTrzby with true returns null here; the PKP and BKP held by eet_ are later found
        // in the signed body.
        EXPECT_EQ(eet_.OdeslaniTrzby(*sale_, true), nullptr);
        message_ = eet_.SignRequest(*sale_);
    }

    // xmlsec1's verdict on the message with the playground certificate.
    bool xmlsecVerifies(const QByteArray &message)
    {
        const QString file = dir_.write(QStringLiteral("message.xml"), message);
        QProcess xmlsec;
        xmlsec.start(
            QStringLiteral("xmlsec1"),
            {QStringLiteral("--verify"), QStringLiteral("--pubkey-cert-pem"), playgroundCertPem(), file});
        // Waits up to 30 seconds, and a timeout fails the test. Only a normal exit with code 0
        // counts as verified.
        EXPECT_TRUE(xmlsec.waitForFinished(30000)) << "xmlsec1 must be installed";
        return xmlsec.exitStatus() == QProcess::NormalExit && xmlsec.exitCode() == 0;
    }

    TestDir dir_;
    TEETTrzba eet_;
    std::unique_ptr<Trzba> sale_;
    QByteArray message_;
};

TEST_F(EETSignedRequestTest, XmlsecVerifiesTheSignatureAndATamperedBodyFails)
{
    EXPECT_TRUE(xmlsecVerifies(message_));
    QByteArray tampered = message_;
    // Changing one amount after signing leaves the body digest stale, so verification must fail.
    tampered.replace("celk_trzba=\"34113.00\"", "celk_trzba=\"3411.00\"");
    ASSERT_NE(tampered, message_);
    EXPECT_FALSE(xmlsecVerifies(tampered));
}

TEST_F(EETSignedRequestTest, DigestCoversTheCanonicalBodyAsSent)
{
    // The body cut from the message must equal its canonical form, so the digest can be taken
    // straight over the bytes as sent.
    const QByteArray body = Vystrihni(message_, "<soap:Body", "</soap:Body>");
    EXPECT_EQ(body, canonicalBody(message_));
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toBase64();
    EXPECT_TRUE(message_.contains(QByteArray("<ds:DigestValue>" + digest + "</ds:DigestValue>")));
    // The message has no line breaks and no leftover ${ placeholders or @{ForDelete} markers.
    EXPECT_FALSE(message_.contains('\n'));
    EXPECT_FALSE(message_.contains('\r'));
    EXPECT_FALSE(message_.contains("${"));
    EXPECT_FALSE(message_.contains("@{ForDelete}"));
    EXPECT_TRUE(message_.startsWith("<?xml version=\"1.0\"?><soap:Envelope"));
    // Empty elements appear as start and end tag pairs, the way canonical form writes them.
    EXPECT_TRUE(body.contains("\"></Hlavicka><Data "));
    EXPECT_TRUE(body.contains("\"></Data><KontrolniKody><pkp "));
    EXPECT_TRUE(body.contains("dat_trzby=\"2016-07-01T12:00:00+02:00\""));
    EXPECT_TRUE(body.contains(QByteArray(">" + eet_.PKP.toLatin1() + "</pkp>")));
    EXPECT_TRUE(body.contains(QByteArray(">" + eet_.BKP.toLatin1() + "</bkp>")));
    EXPECT_TRUE(
        body.startsWith("<soap:Body xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                        "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
                        "oasis-200401-wss-wssecurity-utility-1.0.xsd\" wsu:Id=\"TheBody\" "
                        "xml:id=\"TheBody\"><Trzba xmlns=\"http://fs.mfcr.cz/eet/schema/v3\"><Hlavicka "));
    EXPECT_EQ(eet_.XMLRequest, QString::fromLatin1(message_));
    EXPECT_TRUE(eet_.CommunicatorError.isEmpty());
}

TEST_F(EETSignedRequestTest, TheTokenIsTheSigningCertificate)
{
    const QByteArray token =
        Vystrihni(message_, "TheCert\">", "</wsse:BinarySecurityToken>").mid(9).chopped(27);
    EXPECT_EQ(token, eet_.PFXCertificate->DER().toBase64());
}

} // namespace
