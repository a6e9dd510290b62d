#pragma once
// SOAP 1.1 envelopes: a new envelope to put a request's body element in, and the parts of an
// answer (its body, a fault).
#include "xml/document.h"

#include <optional>

namespace xml::soap {

inline constexpr char EnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";

struct Envelope
{
    Document Doc;
    Node Body; // append the request's element here
};

// <Prefix:Envelope xmlns:Prefix="..."><Prefix:Body/></Prefix:Envelope>, the namespace declared
// once on the envelope.
[[nodiscard]] Envelope newEnvelope(const QString &Prefix = QStringLiteral("soap"));

// The Body of a SOAP 1.1 envelope, whatever its prefix; null when Doc is no such envelope.
[[nodiscard]] Node body(const Document &Doc);

struct Fault
{
    QString Code;    // faultcode as written, e.g. "soap:Server"
    QString String;  // faultstring
    QString Actor;   // faultactor, usually empty
    QString Detail;  // the text inside detail, trimmed
    Node DetailNode; // the detail element itself (null when absent), valid while the document lives
};

// The Fault in the envelope's body, when there is one. Its parts are found by local name, as
// services sometimes qualify them.
[[nodiscard]] std::optional<Fault> fault(const Document &Doc);

} // namespace xml::soap
