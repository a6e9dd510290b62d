/*
 * Builds VIES checkVat requests and reads their answers, with every element in the types
 * namespace. checkVatPortType::checkVat builds the envelope, sends it through its transport with
 * an empty SOAPAction, takes the checkVatResponse element and reads it field by field.
 */
#include "registers/checkVatService.h"

namespace {

QString Types()
{
    return QString::fromLatin1(vies::TypesNamespace);
}

} // namespace

QByteArray checkVatEnvelope(const checkVat &Request)
{
    xml::soap::Envelope envelope = NewRequestEnvelope();
    xml::Node call = envelope.Body.appendElement(Types(), QString(), QStringLiteral("checkVat"));
    call.appendElement(Types(), QString(), QStringLiteral("countryCode")).setText(Request.countryCode);
    call.appendElement(Types(), QString(), QStringLiteral("vatNumber")).setText(Request.vatNumber);
    return EnvelopeBytes(envelope);
}

checkVatResponse ReadcheckVatResponse(const xml::Node &Response)
{
    const QString ns = Types();
    checkVatResponse answer;
    answer.countryCode = ChildText(Response, ns, QStringLiteral("countryCode")).value_or(QString());
    answer.vatNumber = ChildText(Response, ns, QStringLiteral("vatNumber")).value_or(QString());
    // requestDate is parsed only when present, and otherwise stays a null QDate; a date that is
    // present but malformed raises EConvertError.
    if (const std::optional<QString> date = ChildText(Response, ns, QStringLiteral("requestDate")))
        answer.requestDate = XsDate(*date);
    // valid is the only element that must be there: without it ESOAPDomConvertError is raised,
    // while other missing fields stay empty or absent.
    answer.valid = XsBoolean(RequiredText(Response, ns, QStringLiteral("valid")));
    answer.name = ChildText(Response, ns, QStringLiteral("name"));
    answer.address = ChildText(Response, ns, QStringLiteral("address"));
    return answer;
}

checkVatResponse checkVatPortType::checkVat(const ::checkVat &Request)
{
    // answer holds the document that response lives in, and it lives until ReadcheckVatResponse
    // has read the node.
    xml::Document answer;
    const xml::Node response = transport_.Call(QByteArray(), checkVatEnvelope(Request), Types(),
                                               QStringLiteral("checkVatResponse"), answer);
    return ReadcheckVatResponse(response);
}

std::unique_ptr<checkVatPortType> GetcheckVatPortType(const QString &Addr,
                                                      const platform::eventloop::EndRequest *End)
{
    return std::make_unique<checkVatPortType>(ServiceAddress(Addr, "TESSVAR_VIES_URL", vies::Endpoint), End);
}
