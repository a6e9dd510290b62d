#include "eet/EETRIO.h"

#include "eet/EETTrzba.h"
#include "inhouse/Exception.h"
#include "net/soapclient.h"
#include "xml/document.h"
#include "xml/soap.h"

#include <QUrl>

namespace {

const QString MethodName = QStringLiteral("OdeslaniTrzby");

QString certificateName(const TElX509Certificate &certificate)
{
    const QString cn = certificate.SubjectCommonName();
    return cn.isEmpty() ? certificate.SubjectOrganization() : cn;
}

[[noreturn]] void raiseTransportFailure(const net::SoapResult &result)
{
    if (result.Error == net::TransportError::TimeoutAfterHandshake)
        throw EEETReadTimeout(QStringLiteral("Read timed out. ") + result.CurlText);
    // Neither is a failed connection: a plain http address (nothing was sent) and an answer past
    // its cap are errors of the sending, said in its result.
    if (result.Error == net::TransportError::Insecure || result.Error == net::TransportError::TooLarge)
        throw Exception(result.CurlText);
    throw EEETConnectError(result.CurlText);
}

} // namespace

struct TEETRIO::Private
{
    // The sale's time-out bounds the connection and, apart from it, the whole answer: from the
    // request going out to the answer's last byte, however slowly the bytes come.
    explicit Private(int TimeoutMs)
        : Client(net::SoapOptions{.ConnectTimeoutMs = TimeoutMs,
                                  .ReadTimeoutMs = TimeoutMs,
                                  .AnswerTimeoutMs = TimeoutMs,
                                  .MinTls = net::TlsVersion::Tls1_1,
                                  .MaxTls = net::TlsVersion::Tls1_2})
    {}
    net::SoapClient Client;
};

std::unique_ptr<Odpoved> EETAnswer(const QByteArray &Body, long HttpStatus)
{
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
    return EETExpectedHostName(URL).section(QLatin1Char('.'), 1);
}

TEETRIO::TEETRIO(TEETTrzba &EET) : FEET(&EET), d(std::make_unique<Private>(EET.ReceiveTimeout())) {}

TEETRIO::~TEETRIO() = default;

void TEETRIO::AddCACertificate(const TElX509Certificate &Certificate)
{
    d->Client.setExtraCaCertificate(Certificate.Handle());
    CheckSSLCertificate = true;
}

std::unique_ptr<Odpoved> TEETRIO::OdeslaniTrzby(const Trzba &parameters)
{
    QByteArray request = FEET->SignRequest(parameters);
    if (FEET->OnBeforeSendRequest)
        FEET->OnBeforeSendRequest(MethodName, request);
    const net::SoapResult result = d->Client.post(FEET->URL, EETSoapAction, request);
    DoCertificateValidate(result);
    if (!result.transportOk())
        raiseTransportFailure(result);
    QByteArray response = result.Body;
    if (FEET->OnAfterSendRequest)
        FEET->OnAfterSendRequest(MethodName, response);
    FEET->StoreResponse(response);
    return EETAnswer(result.Body, result.HttpStatus);
}

void TEETRIO::DoCertificateValidate(const net::SoapResult &Result)
{
    if (Result.PeerCertificate.isEmpty())
        return;
    TElX509Certificate server;
    server.LoadFromBufferDER(Result.PeerCertificate);
    if (server.SubjectCommonName().toLower() == EETExpectedHostName(FEET->URL))
        FEET->HTTPSCertificateForEET = true;
    if (Result.Error == net::TransportError::TlsVerification)
        FEET->AddCommunicatorWarning(QStringLiteral("SSL komunikační certifikát EET [%1] neprošel validací")
                                         .arg(certificateName(server)));
}
