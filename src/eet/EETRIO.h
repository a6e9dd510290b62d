#pragma once
// The transport of one EET sending: the signed message posted as a SOAP 1.1 request over TLS 1.1
// to 1.2 with the operation's SOAPAction, the service's certificate judged, and failures sorted
// into the EET command's classes. Lives for one OdeslaniTrzby, so every sale opens its own
// connection.
#include "eet/EETServiceSOAP.h"
#include "eet/X509Certificate.h"
#include "inhouse/Exception.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Failures of the sending: no answer within the time-out after the connection was made, and a
// connection, transport or HTTP failure. Anything else raises a plain Exception.
TESSVAR_EXCEPTION_CLASS(EEETReadTimeout, Exception)
TESSVAR_EXCEPTION_CLASS(EEETConnectError, Exception)

// What one posting gave.
struct TEETRIOResult
{
    enum TFailure { efNone, efReadTimeout, efConnect, efOther };
    TFailure Failure = efNone; // of the transport; efNone once an HTTP answer came
    QString FailureText;
    // The service's certificate as presented: whether it was issued for the service's host, and
    // a warning when it failed validation.
    bool CertificateForService = false;
    QString CertificateWarning;
    QByteArray Response; // the body as received
    long HttpStatus = 0;

    // Raises the transport's failure: EEETReadTimeout, EEETConnectError or Exception.
    void RaiseFailure() const;
    // The answer of a call that got an HTTP answer (see EETAnswer).
    [[nodiscard]] std::unique_ptr<Odpoved> Answer() const;
};

class TEETRIO
{
public:
    // The time-out bounds the connection and, apart from it, the whole answer.
    explicit TEETRIO(int TimeoutMs);
    ~TEETRIO();
    TEETRIO(const TEETRIO &) = delete;
    TEETRIO &operator=(const TEETRIO &) = delete;

    // Trusted for the service beside the system's CA store. The service's certificate is always
    // validated: its chain and its host name.
    void AddCACertificate(const TElX509Certificate &Certificate);

    // Posts the signed message to URL and reads the answer; raises nothing for the transport.
    [[nodiscard]] TEETRIOResult OdeslaniTrzby(const QString &URL, const QByteArray &Request);

private:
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
