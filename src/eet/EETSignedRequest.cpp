#include "eet/EETSignedRequest.h"

#include "eet/EETTrzba.h"
#include "platform/codepage.h"
#include "xml/XmlDocument.h"

#include <libxml/tree.h>

namespace {

const QByteArray SoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
const QByteArray WsseNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const QByteArray WsuNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const QByteArray Base64EncodingType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
const QByteArray X509v3ValueType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3";
const QByteArray DSigNamespace = "http://www.w3.org/2000/09/xmldsig#";
const QByteArray ExcC14N = "http://www.w3.org/2001/10/xml-exc-c14n#";
const QByteArray RsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
const QByteArray Sha256Digest = "http://www.w3.org/2001/04/xmlenc#sha256";

// Keeps an element that carries only attributes in a start and an end tag when it is written.
const QByteArray ForDelete = "@{ForDelete}";

const xmlChar *xc(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

QByteArray attr(const QByteArray &name, const QByteArray &value)
{
    return " " + name + "=\"" + value + '"';
}

// <Name attributes>Content</Name>
QByteArray element(const QByteArray &name, const QByteArray &attributes, const QByteArray &content = {})
{
    return "<" + name + attributes + '>' + content + "</" + name + '>';
}

QByteArray signedInfo()
{
    const QByteArray reference =
        element("ds:Reference", attr("URI", "#TheBody"),
                element("ds:Transforms", {}, element("ds:Transform", attr("Algorithm", ExcC14N))) +
                    element("ds:DigestMethod", attr("Algorithm", Sha256Digest)) +
                    element("ds:DigestValue", {}, "${ds:DigestValue}"));
    return element("ds:SignedInfo", attr("xmlns:ds", DSigNamespace) + attr("xmlns:soap", SoapNamespace),
                   element("ds:CanonicalizationMethod", attr("Algorithm", ExcC14N),
                           element("ec:InclusiveNamespaces",
                                   attr("xmlns:ec", ExcC14N) + attr("PrefixList", SoapPrefix))) +
                       element("ds:SignatureMethod", attr("Algorithm", RsaSha256)) + reference);
}

QByteArray signature()
{
    const QByteArray tokenReference =
        element("wsse:SecurityTokenReference", attr("wsu:Id", "TheSecurityTokenReference"),
                "<wsse:Reference" + attr("URI", "#TheCert") + attr("ValueType", X509v3ValueType) + "/>");
    return element("ds:Signature", attr("xmlns:ds", DSigNamespace) + attr("Id", "TheSignature"),
                   signedInfo() + element("ds:SignatureValue", {}, "${ds:SignatureValue}") +
                       element("ds:KeyInfo", attr("Id", "TheKeyInfo"), tokenReference));
}

void setChildText(xmlNodePtr parent, const char *name, const QString &text)
{
    if (xmlNodePtr node = xml::child(parent, name, EETSchemaNamespace))
        xml::setText(node, text);
}

} // namespace

QByteArray Vystrihni(const QByteArray &Text, const QByteArray &StartMark, const QByteArray &EndMark)
{
    const qsizetype start = Text.indexOf(StartMark);
    const qsizetype end = start < 0 ? -1 : Text.indexOf(EndMark, start);
    return end < 0 ? QByteArray() : Text.mid(start, end + EndMark.size() - start);
}

QByteArray CertToBase64(const TElX509Certificate &Certificate)
{
    return Certificate.DER().toBase64();
}

QByteArray SignedMessageTemplate()
{
    const QByteArray soap = SoapPrefix;
    const QByteArray token = element("wsse:BinarySecurityToken",
                                     attr("EncodingType", Base64EncodingType) +
                                         attr("ValueType", X509v3ValueType) + attr("wsu:Id", "TheCert"),
                                     "${wsse:BinarySecurityToken}");
    const QByteArray security = element("wsse:Security",
                                        attr("xmlns:wsse", WsseNamespace) + attr("xmlns:wsu", WsuNamespace) +
                                            attr(soap + ":mustUnderstand", "1"),
                                        token + signature());
    const QByteArray header = element(soap + ":Header", attr("xmlns:" + soap, SoapNamespace), security);
    return "<?xml version=\"1.0\"?>" +
           element(soap + ":Envelope", attr("xmlns:" + soap, SoapNamespace), header + "${soap:Body}");
}

QByteArray SignedBodyText(const TrzbaType &Value, const QString &PKP, const QString &BKP)
{
    xml::Document doc;
    xmlNodePtr body = xmlNewDocNode(doc.get(), nullptr, xc("Body"), nullptr);
    xmlDocSetRootElement(doc.get(), body);
    xmlSetNs(body, xmlNewNs(body, xc(SoapNamespace.constData()), xc(SoapPrefix)));
    xmlSetNsProp(body, xmlNewNs(body, xc(WsuNamespace.constData()), xc("wsu")), xc("Id"), xc("TheBody"));
    xmlSetNsProp(body, xmlSearchNs(doc.get(), body, xc("xml")), xc("id"), xc("TheBody"));
    xmlNodePtr trzba = xmlNewChild(body, nullptr, xc("Trzba"), nullptr);
    xmlSetNs(trzba, xmlNewNs(trzba, xc(EETSchemaNamespace), nullptr));
    WriteTrzba(Value, trzba);
    setChildText(trzba, "Hlavicka", QString::fromLatin1(ForDelete));
    setChildText(trzba, "Data", QString::fromLatin1(ForDelete));
    if (xmlNodePtr codes = xml::child(trzba, "KontrolniKody", EETSchemaNamespace)) {
        setChildText(codes, "pkp", PKP);
        setChildText(codes, "bkp", BKP);
    }
    QByteArray text = xml::elementToBytes(body);
    text.replace('\n', QByteArray()).replace('\r', QByteArray()).replace(ForDelete, QByteArray());
    return text;
}

QByteArray TEETTrzba::ReplaceAndCheck(const QByteArray &Text, const QByteArray &Placeholder, bool Quiet,
                                      const QByteArray &Value)
{
    QByteArray result = Text;
    result.replace(Placeholder, Value);
    if (!Quiet && result == Text)
        AddCommunicatorError(QStringLiteral("Nelze nahradit řetězec ") + QString::fromLatin1(Placeholder));
    return result;
}

QByteArray TEETTrzba::SignRequest(const Trzba &parameters)
{
    const QByteArray body =
        Vystrihni(SignedBodyText(parameters, PKP, BKP), QByteArray("<") + SoapPrefix + ":Body",
                  QByteArray("</") + SoapPrefix + ":Body>");
    QByteArray message = SignedMessageTemplate();
    message = ReplaceAndCheck(message, "${wsse:BinarySecurityToken}", false, CertToBase64(*PFXCertificate));
    message = ReplaceAndCheck(message, "${soap:Body}", false, body);
    message = ReplaceAndCheck(message, "${ds:DigestValue}", false, Sha256Base64(body));
    const QByteArray info = Vystrihni(message, "<ds:SignedInfo", "</ds:SignedInfo>");
    message = ReplaceAndCheck(message, "${ds:SignatureValue}", false,
                              SignRsaSha256(info, *PFXCertificate).toBase64());
    XMLRequest = QString::fromLatin1(message);
    return message;
}

void TEETTrzba::StoreResponse(const QByteArray &Response)
{
    XMLResponse = platform::codepage::fromAnsi(Response);
    FValidResponse = true;
}
