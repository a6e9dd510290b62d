// The VIES client: the request on the wire and the answer read back.
#include "registers/checkVatService.h"

#include "servicetest.h"

namespace {

using ViesClient = ServiceTest;

TEST_F(ViesClient, SendsTheNumberInTheTypesNamespaceAndReadsTheAnswer)
{
    // The "vies" script is keyed by country code and number joined together. The name contains
    // "&", so it has to be escaped in the XML and read back decoded.
    services_.script(
        R"({"vies": {"DE123456789": {"valid": true, "name": "A & B GmbH", "address": "Weg 1\nBerlin"}}})");
    const auto client = GetcheckVatPortType();
    // The country code and the number are sent as separate fields, and the answer repeats both.
    const checkVatResponse answer = client->checkVat({QStringLiteral("DE"), QStringLiteral("123456789")});
    EXPECT_TRUE(answer.valid);
    EXPECT_EQ(answer.countryCode, QStringLiteral("DE"));
    EXPECT_EQ(answer.vatNumber, QStringLiteral("123456789"));
    EXPECT_EQ(answer.requestDate, QDate(2026, 12, 12));
    EXPECT_EQ(answer.name, QStringLiteral("A & B GmbH"));
    EXPECT_EQ(answer.address, QStringLiteral("Weg 1\nBerlin"));
    const auto received = services_.received("vies");
    ASSERT_EQ(received.size(), 1);
    // For VIES the SOAPAction header is an empty quoted string, unlike the dph client, which sends
    // its action URI.
    EXPECT_EQ(received[0].action, QStringLiteral("\"\""));
    // The checkVat element carries the types namespace as its default namespace, so its child
    // elements have no prefix.
    EXPECT_EQ(
        received[0].body,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<SOAP-ENV:Body><checkVat xmlns=\"urn:ec.europa.eu:taxud:vies:services:checkVat:types\">"
                   "<countryCode>DE</countryCode><vatNumber>123456789</vatNumber></checkVat>"
                   "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
}

TEST_F(ViesClient, AnAbsentNameAndAddressStayUnset)
{
    // A number with no scripted entry comes back as not valid. Its name and address stay unset,
    // not set to empty strings.
    const auto answer = GetcheckVatPortType()->checkVat({QStringLiteral("AT"), QStringLiteral("U1")});
    EXPECT_FALSE(answer.valid);
    EXPECT_FALSE(answer.name.has_value());
    EXPECT_FALSE(answer.address.has_value());
}

TEST(ViesAddress, TheProductionServiceIsAskedOverTls)
{
    // The variable is cleared and the environment reloaded. With an empty first argument as well,
    // ServiceAddress falls back to vies::Endpoint, an https address.
    qunsetenv("TESSVAR_VIES_URL");
    platform::environment::load();
    EXPECT_EQ(ServiceAddress(QString(), "TESSVAR_VIES_URL", vies::Endpoint),
              QStringLiteral("https://ec.europa.eu/taxation_customs/vies/services/checkVatService"));
}

} // namespace
