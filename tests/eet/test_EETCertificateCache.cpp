/*
 * Checks TEETCertificatesCache, which keeps its own copy of each added certificate under a kind
 * and an identifier. Entries outlive the certificate they were copied from, each kind holds
 * separate copies, and lookup needs the exact identifier, with the same case and spaces. Clear
 * empties the cache. A blank identifier, a null pointer or an empty certificate adds nothing, and
 * adding again under a taken key keeps the first entry.
 */
#include "eet/EETCertificateCache.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString Playground = QStringLiteral(TESSVAR_TEST_DATA "/eet-playground/cert.pem");

TElX509Certificate playground()
{
    QFile file(Playground);
    TElX509Certificate c;
    // A file that cannot be read or parsed is recorded as a failure, and an empty certificate is
    // returned.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly) && c.LoadFromBufferPEM(file.readAll()));
    return c;
}

TEST(EETCertificatesCache, KeepsOwnCopiesUnderKindAndExactIdentifier)
{
    TEETCertificatesCache cache;
    {
        const TElX509Certificate c = playground();
        cache.AddCertificate(ccaCAProdukcni, QStringLiteral("x.crt"), &c);
        cache.AddCertificate(ccaTestovaci, QStringLiteral("x.crt"), &c);
    } // the entries outlive the certificate they copied
    const TElX509Certificate *prod = cache.FindCertificate(ccaCAProdukcni, QStringLiteral("x.crt"));
    ASSERT_NE(prod, nullptr);
    EXPECT_EQ(prod->SubjectCommonName(), QStringLiteral("CZ00000019"));
    // The same certificate added under two kinds gives two different copies.
    EXPECT_NE(cache.FindCertificate(ccaTestovaci, QStringLiteral("x.crt")), prod);
    EXPECT_EQ(cache.FindCertificate(ccaPfxFile, QStringLiteral("x.crt")), nullptr);
    EXPECT_EQ(cache.FindCertificate(ccaCAProdukcni, QStringLiteral("X.crt")), nullptr);
    EXPECT_EQ(cache.FindCertificate(ccaCAProdukcni, QStringLiteral(" x.crt")), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.FindCertificate(ccaCAProdukcni, QStringLiteral("x.crt")), nullptr);
}

TEST(EETCertificatesCache, BlankIdentifiersAndEmptyCertificatesAreNotCachedAndFirstEntryStays)
{
    TEETCertificatesCache cache;
    const TElX509Certificate c = playground();
    const TElX509Certificate empty;
    cache.AddCertificate(ccaPfxFile, QStringLiteral(" \t"), &c);
    cache.AddCertificate(ccaPfxFile, QStringLiteral("a"), nullptr);
    cache.AddCertificate(ccaPfxFile, QStringLiteral("b"), &empty);
    EXPECT_EQ(cache.FindCertificate(ccaPfxFile, QStringLiteral(" \t")), nullptr);
    EXPECT_EQ(cache.FindCertificate(ccaPfxFile, QStringLiteral("a")), nullptr);
    EXPECT_EQ(cache.FindCertificate(ccaPfxFile, QStringLiteral("b")), nullptr);
    cache.AddCertificate(ccaPfxFile, QStringLiteral("a"), &c);
    const TElX509Certificate *first = cache.FindCertificate(ccaPfxFile, QStringLiteral("a"));
    cache.AddCertificate(ccaPfxFile, QStringLiteral("a"), &c);
    // The pointer is unchanged, so the second add did not replace the entry.
    EXPECT_EQ(cache.FindCertificate(ccaPfxFile, QStringLiteral("a")), first);
}

} // namespace
