// The client of the Czech register of VAT payers: the request on the wire and the answer read back.
#include "registers/NespolehlivyPlatce.h"

#include "servicetest.h"

namespace {

using RegisterClient = ServiceTest;

TEST_F(RegisterClient, SendsOneDicElementPerNumberAndReadsPayersWithTheirAccounts)
{
    // The script for "dph" holds one entry per number. Number "1" has none, so the register
    // answers NENALEZEN for it.
    services_.script(R"({"dph": {"payers": {
        "12345678": {"status": "ANO", "date": "2024-03-05", "accounts": [
            {"predcisli": "123", "cislo": "4567", "kodBanky": "0100", "ended": "2020-01-01"},
            {"cislo": "19", "kodBanky": "0800", "nestandardni": "SK31"}]},
        "87654321": {"status": "NE"}}}})");
    // The answer gives one item per number sent, in the order they were sent.
    const auto answer = GetrozhraniCRPDPH()->getStatusNespolehlivyPlatce(
        {QStringLiteral("12345678"), QStringLiteral("87654321"), QStringLiteral("1")});
    EXPECT_EQ(answer.status.statusCode, 0);
    ASSERT_EQ(answer.statusPlatceDPH.size(), 3);
    const InformaceOPlatciType &first = answer.statusPlatceDPH[0];
    EXPECT_EQ(first.dic, QStringLiteral("12345678"));
    EXPECT_EQ(first.nespolehlivyPlatce, QStringLiteral("ANO"));
    EXPECT_EQ(first.datumZverejneniNespolehlivosti, QDate(2024, 3, 5));
    // The first payer has two accounts. One is standard, with a prefix and an end date. The other
    // has a standard part without a prefix and a nonstandard part, and no end date.
    ASSERT_TRUE(first.zverejneneUcty.has_value());
    ASSERT_EQ(first.zverejneneUcty->size(), 2);
    EXPECT_EQ(first.zverejneneUcty->at(0).datumZverejneniUkonceni, QDate(2020, 1, 1));
    EXPECT_EQ(first.zverejneneUcty->at(0).standardniUcet->predcisli, QStringLiteral("123"));
    EXPECT_FALSE(first.zverejneneUcty->at(1).datumZverejneniUkonceni.has_value());
    EXPECT_FALSE(first.zverejneneUcty->at(1).standardniUcet->predcisli.has_value());
    EXPECT_EQ(first.zverejneneUcty->at(1).nestandardniUcet->cislo, QStringLiteral("SK31"));
    // A payer whose answer has no accounts key leaves zverejneneUcty unset, not set to an empty
    // list.
    EXPECT_FALSE(answer.statusPlatceDPH[1].zverejneneUcty.has_value());
    EXPECT_EQ(answer.statusPlatceDPH[2].nespolehlivyPlatce, QStringLiteral("NENALEZEN"));

    // services_ records each request it got for "dph": its SOAPAction header and its exact body.
    const auto received = services_.received("dph");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].action,
              QStringLiteral("\"http://adis.mfcr.cz/rozhraniCRPDPH/getStatusNespolehlivyPlatce\""));
    // The body is compared byte for byte. It has one dic element per number, in request order,
    // inside the request element in the service's namespace.
    EXPECT_EQ(
        received[0].body,
        QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<SOAP-ENV:Body><StatusNespolehlivyPlatceRequest xmlns=\"http://adis.mfcr.cz/rozhraniCRPDPH/\">"
            "<dic>12345678</dic><dic>87654321</dic><dic>1</dic></StatusNespolehlivyPlatceRequest>"
            "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
}

TEST_F(RegisterClient, ANonZeroStatusCodeIsReadAsItComes)
{
    // A status code of 2 is not raised as an error. It is passed on to answer.status unchanged.
    services_.script(R"({"dph": {"statusCode": 2}})");
    const auto answer = GetrozhraniCRPDPH()->getStatusNespolehlivyPlatce({QStringLiteral("1")});
    EXPECT_EQ(answer.status.statusCode, 2);
}

} // namespace
