/*
 * Posts one EET message through a SOAP client and turns the outcome into a TEETRIOResult without
 * raising anything; the caller raises later with RaiseFailure or reads the reply with Answer,
 * which goes through EETAnswer. The client is built once per TEETRIO with one time-out for each
 * phase, and the server's certificate is judged on every posting.
 */
#include "eet/EETRIO.h"

#include "net/soapclient.h"
#include "xml/document.h"
#include "xml/soap.h"

#include <QUrl>

namespace {

QString certificateName(const TElX509Certificate &certificate)
{
    const QString cn = certificate.SubjectCommonName();
    return cn.isEmpty() ? certificate.SubjectOrganization() : cn;
}

TEETRIOResult::TFailure failureOf(const net::SoapResult &result)
{
    // Any HTTP answer, whatever its status, counts as no transport failure; EETAnswer judges the
    // status.
    if (result.transportOk())
        return TEETRIOResult::efNone;
    if (result.Error == net::TransportError::TimeoutAfterHandshake)
        return TEETRIOResult::efReadTimeout;
    // Neither is a failed connection: a plain http address (nothing was sent) and an answer past
    // its cap are errors of the sending, said in its result.
    if (result.Error == net::TransportError::Insecure || result.Error == net::TransportError::TooLarge)
        return TEETRIOResult::efOther;
    return TEETRIOResult::efConnect;
}

// Judges the service's certificate as presented.
void judgeCertificate(const net::SoapResult &result, const QString &URL, TEETRIOResult &out)
{
    if (result.PeerCertificate.isEmpty())
        return;
    TElX509Certificate server;
    server.LoadFromBufferDER(result.PeerCertificate);
    // Matches only when the certificate's common name, lower-cased, equals the URL's host exactly;
    // a wildcard name does not match.
    out.CertificateForService = server.SubjectCommonName().toLower() == EETExpectedHostName(URL);
    if (result.Error == net::TransportError::TlsVerification)
        out.CertificateWarning = QStringLiteral("SSL komunikační certifikát EET [%1] neprošel validací")
                                     .arg(certificateName(server));
}

} // namespace

struct TEETRIO::Private
{
    explicit Private(int TimeoutMs)
        : Client(net::SoapOptions{.ConnectTimeoutMs = TimeoutMs,
                                  .ReadTimeoutMs = TimeoutMs,
                                  .AnswerTimeoutMs = TimeoutMs,
                                  .MinTls = net::TlsVersion::Tls1_1,
                                  .MaxTls = net::TlsVersion::Tls1_2})
    {}
    net::SoapClient Client;
};

void TEETRIOResult::RaiseFailure() const
{
    // efConnect and any value outside the enum fall through to EEETConnectError.
    switch (Failure) {
    case efNone:
        return;
    case efReadTimeout:
        throw EEETReadTimeout(QStringLiteral("Read timed out. ") + FailureText);
    case efOther:
        throw Exception(FailureText);
    case efConnect:
        break;
    }
    throw EEETConnectError(FailureText);
}

std::unique_ptr<Odpoved> TEETRIOResult::Answer() const
{
    return EETAnswer(Response, HttpStatus);
}

std::unique_ptr<Odpoved> EETAnswer(const QByteArray &Body, long HttpStatus)
{
    // The fault is checked first: a SOAP 1.1 fault arrives with status 500, and its text says more
    // than the status.
    if (const std::optional<xml::Document> doc = xml::Document::parse(Body))
        if (const std::optional<xml::soap::Fault> fault = xml::soap::fault(*doc))
            throw Exception(fault->String);
    if (HttpStatus < 200 || HttpStatus >= 300)
        throw EEETConnectError(QStringLiteral("HTTP/1.1 %1").arg(HttpStatus));
    return OdpovedFromXml(Body);
}

QString EETExpectedHostName(const QString &URL)
{
    return QUrl(URL).host().toLower();
}

QString EETServiceDomain(const QString &URL)
{
    // Drops the first label, e.g. host "a.b.c" gives "b.c"; a host with no dot gives an empty
    // string.
    return EETExpectedHostName(URL).section(QLatin1Char('.'), 1);
}

TEETRIO::TEETRIO(int TimeoutMs) : d(std::make_unique<Private>(TimeoutMs)) {}

TEETRIO::~TEETRIO() = default;

void TEETRIO::AddCACertificate(const TElX509Certificate &Certificate)
{
    d->Client.setExtraCaCertificate(Certificate.Handle());
}

TEETRIOResult TEETRIO::OdeslaniTrzby(const QString &URL, const QByteArray &Request)
{
    const net::SoapResult result = d->Client.post(URL, EETSoapAction, Request);
    TEETRIOResult out;
    // The certificate is judged even when the posting failed, so a failed validation still leaves
    // its warning.
    judgeCertificate(result, URL, out);
    out.Failure = failureOf(result);
    // Every field is copied whether or not the posting failed.
    out.FailureText = result.CurlText;
    out.Response = result.Body;
    out.HttpStatus = result.HttpStatus;
    return out;
}
