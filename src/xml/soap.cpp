/*
 * Builds and reads SOAP envelopes in the EnvelopeNamespace. newEnvelope creates an Envelope root
 * with a Body under it, both with the same prefix. body finds the Body of a parsed document, and
 * fault reads a Fault inside that Body into plain strings. A document whose root is not such an
 * Envelope gives a null Body, which in turn makes fault return nothing.
 */
#include "xml/soap.h"

namespace xml::soap {

namespace {

const QString envelopeNamespace = QString::fromLatin1(EnvelopeNamespace);

// Matches on the local name alone, in any namespace or none.
Node childByLocalName(const Node &Parent, const QString &LocalName)
{
    for (const Node &child : Parent.childElements()) {
        if (child.localName() == LocalName)
            return child;
    }
    return {};
}

} // namespace

Envelope newEnvelope(const QString &Prefix)
{
    Envelope result;
    const Node envelope = result.Doc.createRoot(envelopeNamespace, Prefix, QStringLiteral("Envelope"));
    // With the root's URI and prefix, the Body reuses the root's declaration.
    result.Body = Node(envelope).appendElement(envelopeNamespace, Prefix, QStringLiteral("Body"));
    return result;
}

Node body(const Document &Doc)
{
    const Node envelope = Doc.root();
    if (envelope.localName() != QLatin1String("Envelope") || envelope.namespaceUri() != envelopeNamespace)
        return {};
    // A null handle is returned when there is no Body, and lookups on it find nothing.
    return envelope.firstChild(envelopeNamespace, QStringLiteral("Body"));
}

std::optional<Fault> fault(const Document &Doc)
{
    const Node element = body(Doc).firstChild(envelopeNamespace, QStringLiteral("Fault"));
    if (element.isNull())
        return std::nullopt;
    Fault result;
    // A missing child is a null handle, whose text is empty, so absent fields read as empty
    // strings.
    result.Code = childByLocalName(element, QStringLiteral("faultcode")).text().trimmed();
    result.String = childByLocalName(element, QStringLiteral("faultstring")).text().trimmed();
    result.Actor = childByLocalName(element, QStringLiteral("faultactor")).text().trimmed();
    // The element is kept as well as its text, for callers that need its structure.
    result.DetailNode = childByLocalName(element, QStringLiteral("detail"));
    result.Detail = result.DetailNode.text().trimmed();
    return result;
}

} // namespace xml::soap
