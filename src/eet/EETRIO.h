#pragma once
// The transport of one EET sending: the signed message posted as a SOAP 1.1 request over TLS 1.1
// to 1.2 with the operation's SOAPAction, the service's certificate judged, and failures sorted
// into the EET command's classes. Lives for one OdeslaniTrzby, so every sale opens its own
// connection.
#include "eet/EETServiceSOAP.h"
#include "eet/X509Certificate.h"

#include <QString>

#include <memory>

class TEETTrzba;
namespace net {
struct SoapResult;
}

class TEETRIO
{
public:
    explicit TEETRIO(TEETTrzba &EET);
    ~TEETRIO();
    TEETRIO(const TEETRIO &) = delete;
    TEETRIO &operator=(const TEETRIO &) = delete;

    // Trusted for the service beside the system's CA store.
    void AddCACertificate(const TElX509Certificate &Certificate);

    // Signs the sale, posts it and reads the answer. Raises EEETReadTimeout, EEETConnectError,
    // or Exception with a SOAP fault's text or an unreadable answer's reason.
    [[nodiscard]] std::unique_ptr<Odpoved> OdeslaniTrzby(const Trzba &parameters);

    TEETTrzba *FEET;
    // The service's certificate is always validated: its chain and its host name.
    bool CheckSSLCertificate = true;

private:
    // Judges the service's certificate as presented: whether it was issued for the service's
    // host, and a warning when it failed validation.
    void DoCertificateValidate(const net::SoapResult &Result);

    struct Private;
    std::unique_ptr<Private> d;
};

// The answer of a call that got an HTTP answer: a SOAP fault raises its text, any other failed
// status EEETConnectError, and a body without a readable Odpoved its reason.
[[nodiscard]] std::unique_ptr<Odpoved> EETAnswer(const QByteArray &Body, long HttpStatus);

// The host name the service's certificate is issued for: the host of the endpoint.
[[nodiscard]] QString EETExpectedHostName(const QString &URL);
// The domain named in the host-name warning: the expected host without its first label.
[[nodiscard]] QString EETServiceDomain(const QString &URL);
