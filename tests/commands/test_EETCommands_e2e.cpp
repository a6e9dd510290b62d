// The EET command through the built program: request files in, a sale sent to the local EET
// service (or signed offline), the result file and the XML copies out.
#include "commandhost.h"
#include "platform/codepage.h"
#include "support/certtools.h"
#include "support/eetservice.h"
#include "support/testdir.h"

#include <csignal>

namespace {

class EETRequests : public CommandHost
{
protected:
    void SetUp() override
    {
        pfx_ = playgroundPfx(certs_.file(QStringLiteral("pg.p12")));
        certificates_ = makeServiceCertificates(certs_.file(QStringLiteral("ca")),
                                                QStringLiteral("EET Test CA"), QStringLiteral("127.0.0.1"));
    }

    [[nodiscard]] QByteArray request(const QByteArray &extra) const
    {
        const QByteArray lines =
            "COMMAND=EET\r\n" + extra +
            "DIC_POPL=cz00000019\r\nID_PROVOZ=273\r\nID_POKL=P/1\r\nPORAD_CIS=2017.0001\r\n"
            "DAT_TRZBY=15.03.2017 14:05:09\r\nCELK_TRZBA=1 234,50\r\nDAN1=100\r\n"
            "REZIM=0\r\nNEPRODUKCNI=ANO\r\nCERTIFIKATHESLO=eet\r\nSOUBORVYSLEDEK=VYSL.TXT\r\n"
            "CERTIFIKATSOUBOR=" +
            pfx_.toUtf8() + "\r\nCACERTIFIKAT=" + certificates_.CaFile.toUtf8() + "\r\n";
        return lines;
    }

    // The result file's lines, read in code page 1250.
    [[nodiscard]] QStringList result() const
    {
        return platform::codepage::toUnicode(bytesOf(req(QStringLiteral("VYSL.TXT"))), 1250)
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    TestDir certs_;
    QString pfx_;
    EETServiceCertificates certificates_;
};

TEST_F(EETRequests, SaleIsSentAndConfirmed)
{
    const EETService service(certificates_, QStringLiteral("ok"));
    serve({QStringLiteral("TESSVAR_EET_URL_PLAYGROUND=") + service.url()});
    run(QStringLiteral("EET.PAR"),
        request("ULOZITXMLZADOST=ANO\r\nSOUBORXMLZADOST={PATH}XML\\{ID_POKL}.XML\r\n"
                "INTIDPLATBY=ZAL-1\r\n"));
    const QStringList out = result();
    ASSERT_GE(out.size(), 4) << out.join(u'\n').toStdString();
    EXPECT_EQ(out[0], QStringLiteral("RESULT=OK"));
    EXPECT_EQ(out[1], QStringLiteral("FIK=b3a09b52-7c87-4014-a496-4c7a53cf9125-ff"));
    EXPECT_TRUE(out.contains(QStringLiteral("INTIDPLATBY=ZAL-1")));
    EXPECT_TRUE(out.contains(QStringLiteral("DIC_POPL=CZ00000019")));
    EXPECT_TRUE(out.contains(QStringLiteral("OFFLINE=NE")));
    const QList<EETService::Request> sent = service.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].SignatureOk) << sent[0].Xmlsec.toStdString();
    EXPECT_TRUE(sent[0].Body.contains(
        "celk_trzba=\"1234.50\" cerp_zuct=\"0.00\" cest_sluz=\"0.00\" dan1=\"100.00\""));
    EXPECT_EQ(bytesOf(req(QStringLiteral("XML/P_1.XML"))), sent[0].Body);
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
}

// A logout or kill (twice) while the service registers a sale: the sale is registered, so its
// result file with the FIK must be written before the program ends.
TEST_F(EETRequests, AnEndSignalDuringASaleComesAfterItsResult)
{
    const QString release = certs_.file(QStringLiteral("release"));
    const EETService service(certificates_, QStringLiteral("ok"), false, release);
    serve({QStringLiteral("TESSVAR_EET_URL_PLAYGROUND=") + service.url()});
    t_.put(QStringLiteral("EET.PAR"), request(QByteArray()));
    ASSERT_TRUE(TessvarProcess::waitFor([&] { return service.requests().size() == 1; }));
    ASSERT_EQ(::kill(pid_t(program_->processId()), SIGTERM), 0);
    QThread::msleep(200);
    ASSERT_EQ(::kill(pid_t(program_->processId()), SIGTERM), 0); // a second one changes nothing
    ASSERT_TRUE(QFile(release).open(QIODevice::WriteOnly));
    QProcess *program = std::exchange(program_, nullptr);
    ASSERT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    const QStringList out = result();
    ASSERT_GE(out.size(), 2) << out.join(u'\n').toStdString();
    EXPECT_EQ(out[0], QStringLiteral("RESULT=OK"));
    EXPECT_EQ(out[1], QStringLiteral("FIK=b3a09b52-7c87-4014-a496-4c7a53cf9125-ff"));
    EXPECT_FALSE(QFileInfo::exists(req(QStringLiteral("EET.PAR"))));
}

// A certificate file of 9 GB (sparse, so it costs nothing) is refused unread with the loader's
// own message: the PFX as the sale's error, the CA file as a warning, both in the result file.
TEST_F(EETRequests, AHugeCertificateFileIsRefusedInTheResultFile)
{
    const QString huge = certs_.file(QStringLiteral("obri.p12")),
                  hugeCa = certs_.file(QStringLiteral("obri.crt"));
    for (const QString &file : {huge, hugeCa}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(9LL << 30)) << file.toStdString();
    }
    pfx_ = huge;
    certificates_.CaFile = hugeCa;
    serve({QStringLiteral("TESSVAR_EET_URL_PLAYGROUND=https://127.0.0.1:9/eet/services/EETServiceSOAP/v3")});
    run(QStringLiteral("OBRI.PAR"), request(QByteArray()));
    const QStringList out = result();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out[0], QStringLiteral("RESULT=VALIDATEERROR"));
    const QString error = out.filter(QStringLiteral("COMMUNICATORERROR=")).value(0);
    EXPECT_TRUE(error.contains(
        QStringLiteral("Certifikát [%1] nelze načíst - soubor je větší než 1024 KiB").arg(huge)))
        << error.toStdString();
    const QString warning = out.filter(QStringLiteral("COMMUNICATORWARNING=")).value(0);
    EXPECT_TRUE(warning.contains(
        QStringLiteral("SSL certifikát [%1] nelze načíst - soubor je větší než 1024 KiB").arg(hugeCa)))
        << warning.toStdString();
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

TEST_F(EETRequests, OfflineSaleIsSignedOnlyAndAMissingResultNameIsShown)
{
    serve({QStringLiteral("TESSVAR_EET_URL_PLAYGROUND=https://127.0.0.1:9/eet/services/EETServiceSOAP/v3")});
    run(QStringLiteral("OFF.PAR"), request("OFFLINE=ANO\r\nREZIM=1\r\n"));
    const QStringList out = result();
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out[0], QStringLiteral("RESULT=OFFLINEOK"));
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("PKP=")));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("BKP=")));
    EXPECT_TRUE(out.contains(QStringLiteral("OFFLINE=ANO")));

    run(QStringLiteral("NONE.PAR"), "COMMAND=EET\r\nSOUBORVYSLEDEK=\r\nDIC_POPL=CZ00000019\r\n");
    ASSERT_TRUE(t_.waitLines(QStringLiteral("msgbox"), 1));
    EXPECT_TRUE(t_.lines(QStringLiteral("msgbox"))
                    .value(0)
                    .contains(QStringLiteral(
                        "Chyba ve funkci SendToEET - není zadán soubor pro uložení výsledku podání EET")));
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

} // namespace
