// The register checks through the built program: real request files, list files in code page
// 1250 and with a byte-order mark, the local register services over TLS with their test CA.
#include "commandhost.h"
#include "support/registerservices.h"

namespace {

// Scripts the local register services with canned answers before serving them, and after every
// test fails it if anything reached the "errors" lines.
class RegisterRequests : public CommandHost
{
protected:
    void SetUp() override
    {
        // Payer 12345678 has status ANO and one account; the tests below expect them back as
        // NESPOLEHLIVY and as 19-2000145399/0800. 87654321 has NE and comes back as OK or VALID.
        // Only 7001011234 has an insolvency entry.
        services_.script(R"({
          "vies": {"DE123456789": {"valid": true, "name": "M\u00fcller GmbH", "address": "Berlin"}},
          "dph": {"payers": {"12345678": {"status": "ANO", "date": "2024-03-05",
                                          "accounts": [{"predcisli": "19", "cislo": "2000145399", "kodBanky": "0800"}]},
                             "87654321": {"status": "NE"}}},
          "isir": {"7001011234": {"pocet": 1, "data": [{"druhStavKonkursu": "KONKURS",
                                                         "nazevOrganizace": "Krajsk\u00fd soud v Brn\u011b"}]}}})");
        serve(services_.environment());
    }
    void TearDown() override
    {
        // The base teardown runs first, so this check also covers errors logged while it shuts
        // down.
        CommandHost::TearDown();
        EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
    }
    RegisterServices services_;
};

TEST_F(RegisterRequests, CheckVatRewritesACodePage1250List)
{
    writeFile(req(QStringLiteral("PARTNERI.TXT")), "CZ12345678\x07\x8Akoda a.s.\r\n"
                                                   "DE123456789\x07M\xFCller\r\n"
                                                   "\r\n"
                                                   "cz87654321\x07\xC8"
                                                   "esk\xE1 firma\r\n");
    run(QStringLiteral("A.PAR"), "command=checkvat\r\nPARTNERI.TXT\r\nbu\r\n");
    // The blank line is dropped. Each kept line keeps its own bytes and letter case and gets 0x07
    // and its result. Only the DE line carries the name and address from VIES.
    EXPECT_EQ(
        bytesOf(req(QStringLiteral("PARTNERI.TXT"))),
        QByteArray("CZ12345678\x07\x8Akoda a.s.\x07#RESULT:NESPOLEHLIVY#\r\n"
                   "DE123456789\x07M\xFCller\x07#RESULT:VALID# #NAME:M\xFCller GmbH# #ADRESS:Berlin#\r\n"
                   "cz87654321\x07\xC8"
                   "esk\xE1 firma\x07#RESULT:VALID#\r\n"));
    // The unreliable payer's account goes to a file named like the list with extension UCT,
    // written as predcisli-cislo/kodBanky.
    EXPECT_EQ(bytesOf(req(QStringLiteral("PARTNERI.UCT"))),
              QByteArray("12345678 #RESULT:19-2000145399/0800#\r\n"));
    // received(nullptr) is compared with the three numbered lines of the list.
    EXPECT_EQ(services_.received(nullptr).size(), 3);
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
}

TEST_F(RegisterRequests, CheckPlatceReadsAListWithAByteOrderMark)
{
    writeFile(req(QStringLiteral("DIC.TXT")), "\xEF\xBB\xBF"
                                              "CZ12345678\x07\xC5\xA0koda\r\nCZ87654321\r\nSK1\r\n");
    run(QStringLiteral("B.PAR"), "COMMAND=CHECKPLATCE\r\nFILE=DIC.TXT\r\n");
    const QByteArray dic = bytesOf(req(QStringLiteral("DIC.DIC")));
    // Only the start and the end are fixed, which leaves the text after ODEDNE: free. The CZ
    // prefix is dropped and SK1 gets no line.
    EXPECT_TRUE(dic.startsWith("12345678 #RESULT:NESPOLEHLIVY##ODEDNE:")) << dic.constData();
    EXPECT_TRUE(dic.endsWith("#\r\n87654321 #RESULT:OK#\r\n")) << dic.constData();
    EXPECT_EQ(bytesOf(req(QStringLiteral("DIC.UCT"))),
              QByteArray("12345678 #RESULT:19-2000145399/0800#\r\n"));
    // Both Czech numbers go in a single payer request, in list order.
    const auto received = services_.received("dph");
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].body.contains(
        "<dic>12345678</dic><dic>87654321</dic></StatusNespolehlivyPlatceRequest>"));
}

TEST_F(RegisterRequests, InsolvenceKeepsTheListsByteOrderMarkAndAMissingListIsSaid)
{
    writeFile(req(QStringLiteral("INS.TXT")), "\xEF\xBB\xBF"
                                              "7001011234\x07Nov\xC3\xA1k\r\n8001011234\r\n");
    run(QStringLiteral("C.PAR"), "COMMAND=INSOLVENCE\r\nFILE=INS.TXT\r\n");
    // The byte-order mark stays at the start. 8001011234, which the script does not know, comes
    // back NENIVINSOLVENCI, and the known number gets the proceeding's state and court.
    EXPECT_EQ(bytesOf(req(QStringLiteral("INS.TXT"))),
              QByteArray("\xEF\xBB\xBF"
                         "7001011234\x07Nov\xC3\xA1k\x07#RESULT:INSOLVENCE##MESSAGE:KONKURS Krajsk\xC3\xBD "
                         "soud v Brn\xC4\x9B #CRLF##\r\n8001011234\x07#RESULT:NENIVINSOLVENCI#\r\n"));
    run(QStringLiteral("D.PAR"), "COMMAND=INSOLVENCE\r\nFILE=CHYBI.TXT\r\n");
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")),
              QStringList{QStringLiteral("TESSVAR\t0\tInsolvencniRejstrik - neexistuje soubor CHYBI.TXT")});
}

} // namespace
