/*
 * Runs one SOAP call for every register client and helps read its answer. TServiceTransport posts
 * the envelope through a single client built with the fixed time-outs and turns a failed transport
 * into ESOAPHTTPException. Otherwise it passes the body and status to ServiceAnswer, which checks
 * them in a fixed order: SOAP fault, HTTP error status, empty body, malformed XML, missing
 * response element. The other functions pick the endpoint, read child texts and XML Schema values
 * for the service readers, and build and serialize request envelopes.
 */
#include "registers/ServiceTransport.h"

#include "platform/environment.h"
#include "registers/ServiceErrors.h"
#include "xml/soap.h"

namespace {

// Connect 10 s, no byte for 20 s, and the whole answer within 30 s of the request: a call ends
// after 40 s at the most, however the server trickles.
net::SoapOptions Options(const platform::eventloop::EndRequest *End)
{
    net::SoapOptions options;
    options.End = End;
    options.ConnectTimeoutMs = kConnectTimeoutMs;
    options.ReadTimeoutMs = kReadTimeoutMs;
    options.AnswerTimeoutMs = kAnswerTimeoutMs;
    return options;
}

// Transient is true only when the transport classed its error as net::TransportError::Transient;
// the message is the transport's own text.
[[noreturn]] void RaiseTransportError(const net::SoapResult &Result)
{
    throw ESOAPHTTPException(Result.CurlText, Result.Error == net::TransportError::Transient);
}

} // namespace

TServiceTransport::TServiceTransport(QString Url, const platform::eventloop::EndRequest *End)
    : url_(std::move(Url)), client_(Options(End))
{}

xml::Node TServiceTransport::Call(const QByteArray &SoapAction, const QByteArray &Envelope,
                                  const QString &Namespace, const QString &ResponseName,
                                  xml::Document &Answer)
{
    const net::SoapResult result = client_.post(url_, SoapAction, Envelope);
    if (!result.transportOk())
        RaiseTransportError(result);
    return ServiceAnswer(result.Body, static_cast<int>(result.HttpStatus), Namespace, ResponseName, Answer);
}

xml::Node ServiceAnswer(const QByteArray &Body, int HttpStatus, const QString &Namespace,
                        const QString &ResponseName, xml::Document &Answer)
{
    QString parseError;
    // The body is parsed before the status is looked at, and a parse failure is not raised yet:
    // its text is kept in parseError for the check further down.
    std::optional<xml::Document> parsed = xml::Document::parse(Body, &parseError);
    // A fault is the service's own word, whatever the HTTP status says.
    if (parsed) {
        if (const std::optional<xml::soap::Fault> fault = xml::soap::fault(*parsed))
            throw ERemotableException(fault->String, fault->Code);
    }
    // A non-2xx status without a fault raises here even when the body is empty or not XML, so a
    // 503 with an HTML page gives EIdHTTPProtocolException("HTTP 503", 503).
    if (HttpStatus < 200 || HttpStatus >= 300)
        throw EIdHTTPProtocolException(QStringLiteral("HTTP %1").arg(HttpStatus), HttpStatus);
    // A body of only whitespace counts as empty and is told apart from malformed XML by the
    // EmptyAnswer flag.
    if (Body.trimmed().isEmpty())
        throw EDOMParseError(QStringLiteral("Odpověď služby je prázdná."), true);
    if (!parsed)
        throw EDOMParseError(parseError, false);
    // The document moves into the caller's Answer before the lookup, so the node returned below
    // lives in a document the caller keeps.
    Answer = std::move(*parsed);
    const xml::Node response = xml::soap::body(Answer).firstChild(Namespace, ResponseName);
    if (response.isNull())
        throw ESOAPDomConvertError(QStringLiteral("Odpověď služby neobsahuje prvek %1.").arg(ResponseName));
    return response;
}

QString ServiceAddress(const QString &Addr, const char *Variable, const char *Default)
{
    // An empty Addr counts as not given; an environment variable set to an empty value also falls
    // through to Default.
    if (!Addr.isEmpty())
        return Addr;
    const QString replaced = platform::environment::value(Variable);
    return replaced.isEmpty() ? QString::fromUtf8(Default) : replaced;
}

std::optional<QString> ChildText(const xml::Node &Parent, const QString &Namespace, const QString &Name)
{
    const xml::Node child = Parent.firstChild(Namespace, Name);
    // A child that is present but has no text gives an empty string, not nullopt, so callers can
    // tell absent from empty.
    if (child.isNull())
        return std::nullopt;
    return child.text();
}

QString RequiredText(const xml::Node &Parent, const QString &Namespace, const QString &Name)
{
    const std::optional<QString> text = ChildText(Parent, Namespace, Name);
    if (!text)
        throw ESOAPDomConvertError(
            QStringLiteral("V odpovědi služby chybí prvek %1 v %2.").arg(Name, Parent.localName()));
    return *text;
}

int XsInt(const QString &Text)
{
    bool ok = false;
    // Surrounding whitespace is allowed, so " 42 " gives 42; "4.2", an empty text or a value
    // outside int's range leaves ok false and raises.
    const int value = Text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' není platné celé číslo").arg(Text));
    return value;
}

bool XsBoolean(const QString &Text)
{
    const QString value = Text.trimmed();
    // Only these four lexical forms are accepted, and case counts: "TRUE" raises.
    if (value == QLatin1String("true") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("0"))
        return false;
    throw EConvertError(QStringLiteral("'%1' není platná logická hodnota").arg(Text));
}

QDate XsDate(const QString &Text)
{
    // Only the first ten characters (YYYY-MM-DD) are parsed, so a trailing "Z" or "+01:00" offset
    // is dropped instead of failing the parse.
    const QDate date = QDate::fromString(Text.trimmed().left(10), Qt::ISODate);
    if (!date.isValid())
        throw EConvertError(QStringLiteral("'%1' není platné datum").arg(Text));
    return date;
}

xml::soap::Envelope NewRequestEnvelope()
{
    return xml::soap::newEnvelope(QStringLiteral("SOAP-ENV"));
}

QByteArray EnvelopeBytes(const xml::soap::Envelope &Envelope)
{
    return Envelope.Doc.toBytes(xml::Declaration::VersionAndEncoding);
}
