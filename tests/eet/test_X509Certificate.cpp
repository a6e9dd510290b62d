#include "eet/X509Certificate.h"

#include "inhouse/Exception.h"
#include "support/certtools.h"
#include "support/testdir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class X509CertificateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        f_ = new CertFactory(dir_->file(QStringLiteral("certs")));
        f_->make(QStringLiteral("signer"),
                 CertFields(QStringLiteral("/CN=Podpis/O=Firma s.r.o."), QStringLiteral("0102")));
        CertFields cipher(QStringLiteral("/CN=Sifra"), QStringLiteral("03"));
        cipher.extensions = {QStringLiteral("keyUsage=keyEncipherment")};
        f_->make(QStringLiteral("cipher"), cipher);
        CertFields plain(QStringLiteral("/CN=Bez omezeni"), QStringLiteral("04"));
        plain.extensions = {QStringLiteral("subjectKeyIdentifier=hash")};
        f_->make(QStringLiteral("plain"), plain);
    }
    static void TearDownTestSuite()
    {
        delete f_;
        delete dir_;
    }
    static inline TestDir *dir_ = nullptr;
    static inline CertFactory *f_ = nullptr;
};

TEST_F(X509CertificateTest, PfxFilesOfEveryCipherAndPassword)
{
    const struct
    {
        const char *password;
        bool legacy;
    } cases[] = {{"heslo", true}, {"heslo", false}, {"", false}, {"žluťoučký kůň", false}};
    for (const auto &c : cases) {
        const QString password = QString::fromUtf8(c.password);
        const QString p12 = f_->pfx(QStringLiteral("signer"), password, c.legacy);
        TElX509Certificate cert;
        ASSERT_TRUE(cert.LoadFromBufferPFX(readFile(p12), password)) << c.password << c.legacy;
        EXPECT_EQ(cert.SubjectCommonName(), QStringLiteral("Podpis"));
        EXPECT_EQ(cert.SubjectOrganization(), QStringLiteral("Firma s.r.o."));
        EXPECT_EQ(cert.IssuerCommonName(), QStringLiteral("Podpis"));
        EXPECT_EQ(cert.SerialNumber(), QByteArray::fromHex("0102"));
        EXPECT_TRUE(cert.PrivateKeyExists());
        EXPECT_TRUE(cert.CanSign());
        EXPECT_EQ(cert.DER(), f_->der(QStringLiteral("signer")));
    }
}

TEST_F(X509CertificateTest, WrongPasswordKeepsTheCertificateAndJunkRaises)
{
    TElX509Certificate cert;
    cert.LoadFromBufferDER(f_->der(QStringLiteral("plain")));
    const QString p12 = f_->pfx(QStringLiteral("signer"), QStringLiteral("heslo"), true);
    EXPECT_FALSE(cert.LoadFromBufferPFX(readFile(p12), QStringLiteral("Heslo")));
    EXPECT_EQ(cert.SubjectCommonName(), QStringLiteral("Bez omezeni"));
    EXPECT_THROW((void)cert.LoadFromBufferPFX("junk", QString()), Exception);
    EXPECT_THROW(cert.LoadFromBufferDER("junk"), Exception);
    EXPECT_FALSE(cert.LoadFromBufferPEM("junk"));
    EXPECT_FALSE(cert.LoadFromBufferPEM(f_->der(QStringLiteral("signer"))));
    EXPECT_EQ(cert.SubjectCommonName(), QStringLiteral("Bez omezeni"));
}

TEST_F(X509CertificateTest, SigningNeedsAKeyThatMaySign)
{
    TElX509Certificate noKey;
    ASSERT_TRUE(noKey.LoadFromBufferPEM(readFile(f_->path(QStringLiteral("signer"), QStringLiteral("pem")))));
    EXPECT_FALSE(noKey.PrivateKeyExists());
    EXPECT_FALSE(noKey.CanSign());
    EXPECT_THROW((void)noKey.SignRsaSha256("data"), Exception);
    EXPECT_THROW((void)TElX509Certificate().SignRsaSha256("data"), Exception);

    TElX509Certificate cipher;
    const QString p12 = f_->pfx(QStringLiteral("cipher"), QStringLiteral("x"));
    ASSERT_TRUE(cipher.LoadFromBufferPFX(readFile(p12), QStringLiteral("x")));
    EXPECT_TRUE(cipher.PrivateKeyExists());
    EXPECT_FALSE(cipher.CanSign());

    TElX509Certificate plain;
    ASSERT_TRUE(plain.LoadFromBufferPFX(readFile(f_->pfx(QStringLiteral("plain"), QStringLiteral("x"))),
                                        QStringLiteral("x")));
    EXPECT_TRUE(plain.CanSign()); // no key usage: any use
}

TEST_F(X509CertificateTest, AssignCopiesCertificateAndKey)
{
    TElX509Certificate copy;
    {
        TElX509Certificate source;
        ASSERT_TRUE(source.LoadFromBufferPFX(readFile(f_->pfx(QStringLiteral("signer"), QStringLiteral("x"))),
                                             QStringLiteral("x")));
        copy.Assign(source);
    }
    EXPECT_EQ(copy.SubjectCommonName(), QStringLiteral("Podpis"));
    EXPECT_EQ(copy.SignRsaSha256("data").size(), 256);
    copy.Assign(TElX509Certificate());
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_FALSE(copy.PrivateKeyExists());
}

TEST_F(X509CertificateTest, ValidityBoundsAreUtc)
{
    TestDir work;
    CertFactory f(work.file(QStringLiteral("c")));
    CertFields s(QStringLiteral("/CN=Doba"), QStringLiteral("05"));
    s.notBefore = QStringLiteral("20240105233000Z");
    s.notAfter = QStringLiteral("20500101000000Z");
    f.make(QStringLiteral("t"), s);
    TElX509Certificate c;
    c.LoadFromBufferDER(f.der(QStringLiteral("t")));
    EXPECT_EQ(c.ValidFrom(), QDateTime(QDate(2024, 1, 5), QTime(23, 30), Qt::UTC));
    EXPECT_EQ(c.ValidTo(), QDateTime(QDate(2050, 1, 1), QTime(0, 0), Qt::UTC));
}

} // namespace
