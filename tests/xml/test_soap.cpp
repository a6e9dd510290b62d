/*
 * Tests the SOAP 1.1 helpers. newEnvelope builds a Document holding an Envelope and an empty Body
 * under a chosen prefix. body finds the Body of a parsed answer by the envelope namespace in env,
 * whatever its prefix. fault reads a Body's Fault into a soap::Fault of code, string, actor and
 * detail.
 */
#include "xml/soap.h"

#include <gtest/gtest.h>

using namespace xml;

namespace {

QString str(const char *Text)
{
    return QString::fromUtf8(Text);
}

const QByteArray env = "http://schemas.xmlsoap.org/soap/envelope/";

} // namespace

TEST(Envelope, WrapsTheBodyElementAsTheCallerWritesIt)
{
    // Body is a Node inside request.Doc, so elements appended to it appear when Doc is serialized.
    soap::Envelope request = soap::newEnvelope();
    Node check = request.Body.appendElement(str("urn:ec.europa.eu:taxud:vies:services:checkVat:types"),
                                            str("urn"), str("checkVat"));
    check.appendElement(check.namespaceUri(), str("urn"), str("countryCode")).setText(str("DE"));
    // Only the envelope namespace is declared on Envelope. The caller's urn prefix is declared on
    // checkVat, where it first appears, and is not repeated on countryCode.
    EXPECT_EQ(request.Doc.toBytes(Declaration::VersionAndEncoding),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"" + env +
                  "\"><soap:Body><urn:checkVat xmlns:urn=\"urn:ec.europa.eu:taxud:vies:services:checkVat:"
                  "types\"><urn:countryCode>DE</urn:countryCode></urn:checkVat></soap:Body></soap:Envelope>");
    // With no children Body is self-closed, and the prefix given replaces soap throughout.
    EXPECT_EQ(soap::newEnvelope(str("SOAP-ENV")).Doc.toBytes(Declaration::None),
              "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + env + "\"><SOAP-ENV:Body/></SOAP-ENV:Envelope>");
}

TEST(Envelope, FindsTheBodyOfAnAnswerWhateverItsPrefix)
{
    const Document answer = *Document::parse(
        "<S:Envelope xmlns:S='" + env + "'><S:Header/><S:Body><r xmlns='urn:x'>1</r></S:Body></S:Envelope>");
    EXPECT_EQ(soap::body(answer).firstChild(str("urn:x"), str("r")).text(), str("1"));
    EXPECT_FALSE(soap::fault(answer).has_value());
    // SOAP 1.2's envelope and other documents are no SOAP 1.1 answer.
    EXPECT_TRUE(soap::body(*Document::parse("<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'>"
                                            "<e:Body/></e:Envelope>"))
                    .isNull());
    // An unqualified Body and an empty Document give a null Node, as does a SOAP 1.2 envelope
    // above.
    EXPECT_TRUE(soap::body(*Document::parse("<Body/>")).isNull());
    EXPECT_TRUE(soap::body(Document()).isNull());
}

TEST(Fault, ReadsCodeStringActorAndDetail)
{
    struct Case
    {
        const char *Name;
        QByteArray Fault;
        const char *Code, *String, *Actor, *Detail;
    };
    // Whitespace around faultstring and the detail text is trimmed, and the detail text comes from
    // an element inside detail. Parts may be unqualified or in the envelope namespace. A Fault
    // with no parts still counts, with empty fields.
    const Case cases[] = {
        {"plain", "<faultcode>soap:Server</faultcode><faultstring>Chyba \xc4\x8d\xc3\xadsla</faultstring>",
         "soap:Server", "Chyba \xc4\x8d\xc3\xadsla", "", ""},
        {"with detail",
         "<faultcode>soap:Client</faultcode><faultstring> Bad </faultstring><faultactor>urn:a</faultactor>"
         "<detail><e:info xmlns:e='urn:e'> kod 4 </e:info></detail>",
         "soap:Client", "Bad", "urn:a", "kod 4"},
        {"qualified parts", "<soap:faultcode>x:Y</soap:faultcode><soap:faultstring>z</soap:faultstring>",
         "x:Y", "z", "", ""},
        {"empty fault", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        const Document answer =
            *Document::parse("<soap:Envelope xmlns:soap='" + env + "'><soap:Body><soap:Fault>" + c.Fault +
                             "</soap:Fault></soap:Body></soap:Envelope>");
        const std::optional<soap::Fault> fault = soap::fault(answer);
        ASSERT_TRUE(fault.has_value()) << c.Name;
        EXPECT_EQ(fault->Code, str(c.Code)) << c.Name;
        EXPECT_EQ(fault->String, str(c.String)) << c.Name;
        EXPECT_EQ(fault->Actor, str(c.Actor)) << c.Name;
        EXPECT_EQ(fault->Detail, str(c.Detail)) << c.Name;
        // DetailNode is null exactly when there is no detail element, which these cases mark with
        // an empty Detail.
        EXPECT_EQ(fault->DetailNode.isNull(), c.Detail[0] == 0) << c.Name;
    }
}

TEST(Fault, IsOnlyAFaultElementInTheEnvelopesNamespace)
{
    const Document other =
        *Document::parse("<soap:Envelope xmlns:soap='" + env +
                         "'><soap:Body><Fault><faultstring>x</faultstring></Fault></soap:Body>"
                         "</soap:Envelope>");
    // An unqualified Fault inside the Body is not taken as a fault.
    EXPECT_FALSE(soap::fault(other).has_value());
}
