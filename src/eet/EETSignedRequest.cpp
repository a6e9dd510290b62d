/*
 * Builds the two texts a signed sale message is put together from: an envelope template whose
 * WS-Security header holds the certificate token and an XML signature with text placeholders, and
 * the sale's soap:Body written on one line. The signature's Reference points at "#TheBody", the
 * wsu:Id and xml:id of the body, and its KeyInfo at "#TheCert", the wsu:Id of the token, so these
 * ids must stay in step. A caller fills the template by byte replacement and uses Vystrihni to cut
 * the Body and SignedInfo out of the written text, so both are digested or signed exactly as
 * written. CertToBase64 supplies the token's content.
 */
#include "eet/EETSignedRequest.h"

#include "xml/document.h"

#include <initializer_list>
#include <utility>

namespace {

const QString SoapNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString WsseNamespace =
    QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
const QString WsuNamespace =
    QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");
const QString Base64EncodingType = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary");
const QString X509v3ValueType =
    QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3");
const QString DSigNamespace = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");
const QString ExcC14N = QStringLiteral("http://www.w3.org/2001/10/xml-exc-c14n#");
const QString RsaSha256 = QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
const QString Sha256Digest = QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256");

// Taken from SoapPrefix so that the "<soap:Body" and "</soap:Body>" marks callers build from the
// same constant match what is written here.
const QString Soap = QString::fromLatin1(SoapPrefix);
const QString Wsse = QStringLiteral("wsse");
const QString Wsu = QStringLiteral("wsu");
const QString Ds = QStringLiteral("ds");
const QString Algorithm = QStringLiteral("Algorithm");

using Attributes = std::initializer_list<std::pair<QString, QString>>;

// A child element with its unqualified attributes, written in the order given.
xml::Node appendElement(xml::Node Parent, const QString &NamespaceUri, const QString &Prefix,
                        const QString &Name, Attributes Unqualified = {})
{
    // The attributes are written as given and never reordered, so a caller whose text must already
    // be canonical has to pass them in the order canonical form puts them.
    xml::Node element = Parent.appendElement(NamespaceUri, Prefix, Name);
    for (const auto &[name, value] : Unqualified)
        element.setAttribute(name, value);
    return element;
}

xml::Node appendDs(xml::Node Parent, const QString &Name, Attributes Unqualified = {})
{
    return appendElement(Parent, DSigNamespace, Ds, Name, Unqualified);
}

// An element without content that is still written with a start and an end tag, as the
// canonical form of the signed part has it.
void appendEmptyDs(xml::Node Parent, const QString &Name, Attributes Unqualified)
{
    appendDs(Parent, Name, Unqualified).setText(QString());
}

// ds:Signature with its placeholders for the digest and the signature value. SignedInfo declares
// ds and soap again, so that its text is its canonical form wherever it stands.
void appendSignature(xml::Node Security)
{
    xml::Node signature = appendDs(Security, QStringLiteral("Signature"),
                                   {{QStringLiteral("Id"), QStringLiteral("TheSignature")}});
    xml::Node info = appendDs(signature, QStringLiteral("SignedInfo"));
    // Because Vystrihni cuts SignedInfo from "<ds:SignedInfo", these two declarations fall inside
    // the bytes that are signed.
    info.declareNamespace(Ds, DSigNamespace);
    info.declareNamespace(Soap, SoapNamespace);
    xml::Node method = appendDs(info, QStringLiteral("CanonicalizationMethod"), {{Algorithm, ExcC14N}});
    // PrefixList "soap" tells a verifier to keep the soap declaration when it canonicalises
    // SignedInfo, which matches the declaration written just above.
    appendElement(method, ExcC14N, QStringLiteral("ec"), QStringLiteral("InclusiveNamespaces"),
                  {{QStringLiteral("PrefixList"), Soap}})
        .setText(QString());
    appendEmptyDs(info, QStringLiteral("SignatureMethod"), {{Algorithm, RsaSha256}});
    xml::Node reference =
        appendDs(info, QStringLiteral("Reference"), {{QStringLiteral("URI"), QStringLiteral("#TheBody")}});
    // The same exclusive canonicalisation is named for the referenced body, whose text
    // SignedBodyText already writes in that form.
    appendEmptyDs(appendDs(reference, QStringLiteral("Transforms")), QStringLiteral("Transform"),
                  {{Algorithm, ExcC14N}});
    appendEmptyDs(reference, QStringLiteral("DigestMethod"), {{Algorithm, Sha256Digest}});
    // Filled with the Base64 SHA-256 of the body bytes; this must happen before SignedInfo is cut
    // out and signed, since the digest is part of the signed text.
    appendDs(reference, QStringLiteral("DigestValue")).setText(QStringLiteral("${ds:DigestValue}"));
    appendDs(signature, QStringLiteral("SignatureValue")).setText(QStringLiteral("${ds:SignatureValue}"));
    xml::Node keyInfo = appendDs(signature, QStringLiteral("KeyInfo"),
                                 {{QStringLiteral("Id"), QStringLiteral("TheKeyInfo")}});
    xml::Node tokenReference =
        keyInfo.appendElement(WsseNamespace, Wsse, QStringLiteral("SecurityTokenReference"));
    tokenReference.setAttribute(WsuNamespace, Wsu, QStringLiteral("Id"),
                                QStringLiteral("TheSecurityTokenReference"));
    // "#TheCert" is the wsu:Id given to BinarySecurityToken in SignedMessageTemplate, so the
    // signature names the certificate sent in the same header.
    appendElement(tokenReference, WsseNamespace, Wsse, QStringLiteral("Reference"),
                  {{QStringLiteral("URI"), QStringLiteral("#TheCert")},
                   {QStringLiteral("ValueType"), X509v3ValueType}});
}

} // namespace

QByteArray Vystrihni(const QByteArray &Text, const QByteArray &StartMark, const QByteArray &EndMark)
{
    // EndMark is searched only from the start of StartMark onward. For Text "ab<x>cd</x>ef",
    // StartMark "<x" and EndMark "</x>": start is 2, end is 7, length 7 + 4 - 2 = 9, giving
    // "<x>cd</x>". With no StartMark, end is -1 and the result is empty.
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
    xml::Document doc;
    xml::Node envelope = doc.createRoot(SoapNamespace, Soap, QStringLiteral("Envelope"));
    xml::Node header = envelope.appendElement(SoapNamespace, Soap, QStringLiteral("Header"));
    header.declareNamespace(Soap, SoapNamespace);
    xml::Node security = header.appendElement(WsseNamespace, Wsse, QStringLiteral("Security"));
    // Both wsu:Id attributes, on the token and on SecurityTokenReference, lie inside Security and
    // fall under this declaration.
    security.declareNamespace(Wsu, WsuNamespace);
    security.setAttribute(SoapNamespace, Soap, QStringLiteral("mustUnderstand"), QStringLiteral("1"));
    xml::Node token = appendElement(security, WsseNamespace, Wsse, QStringLiteral("BinarySecurityToken"),
                                    {{QStringLiteral("EncodingType"), Base64EncodingType},
                                     {QStringLiteral("ValueType"), X509v3ValueType}});
    token.setAttribute(WsuNamespace, Wsu, QStringLiteral("Id"), QStringLiteral("TheCert"));
    // Replaced by the Base64 DER of the signing certificate.
    token.setText(QStringLiteral("${wsse:BinarySecurityToken}"));
    appendSignature(security);
    // The body goes in as a placeholder in plain text, not as elements, so the bytes from
    // SignedBodyText are pasted unchanged and stay the bytes whose digest was taken.
    envelope.appendText(QStringLiteral("${soap:Body}"));
    return doc.toBytes(xml::Declaration::Version);
}

QByteArray SignedBodyText(const TrzbaType &Value, const QString &PKP, const QString &BKP)
{
    const QString eet = QString::fromLatin1(EETSchemaNamespace);
    xml::Document doc;
    // Body is the root of its own document, so its own start tag carries the soap and wsu
    // declarations it uses, as exclusive canonical form of a cut-out element needs.
    xml::Node body = doc.createRoot(SoapNamespace, Soap, QStringLiteral("Body"));
    body.declareNamespace(Wsu, WsuNamespace);
    body.setAttribute(WsuNamespace, Wsu, QStringLiteral("Id"), QStringLiteral("TheBody"));
    body.setAttribute(QString::fromLatin1(xml::XmlNamespace), QStringLiteral("xml"), QStringLiteral("id"),
                      QStringLiteral("TheBody"));
    // The empty prefix makes the EET namespace the default namespace of Trzba and its children.
    xml::Node trzba = body.appendElement(eet, QString(), QStringLiteral("Trzba"));
    WriteTrzba(Value, trzba);
    // Hlavicka and Data carry only attributes: an empty text keeps their end tags, as canonical
    // form writes them.
    trzba.firstChild(eet, QStringLiteral("Hlavicka")).setText(QString());
    trzba.firstChild(eet, QStringLiteral("Data")).setText(QString());
    const xml::Node codes = trzba.firstChild(eet, QStringLiteral("KontrolniKody"));
    // The codes come from the arguments, not from the sale's pkp and bkp Values, and overwrite
    // whatever text WriteTrzba put there.
    codes.firstChild(eet, QStringLiteral("pkp")).setText(PKP);
    codes.firstChild(eet, QStringLiteral("bkp")).setText(BKP);
    QByteArray text = body.toBytes();
    // Every line break is dropped, including any inside text content, so the whole body is one
    // line and the digested bytes equal the inserted ones.
    text.replace('\n', QByteArray()).replace('\r', QByteArray());
    return text;
}
