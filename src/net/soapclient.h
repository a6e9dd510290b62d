#pragma once
// SOAP over HTTP(S) with libcurl and OpenSSL: one POST of an envelope with its SOAPAction, and a
// result that says how the transport fared, so that callers can judge a failure themselves.
//
// The server is always verified: its chain against the system's CA store (SSL_CERT_FILE and
// SSL_CERT_DIR replace the default file and folder as they do for OpenSSL), together with an extra
// CA certificate when one is given, and its host name against the address. Proxies are taken
// from the usual variables by libcurl itself.
//
// A client keeps its connection for the next call to the same service; a call that fails closes
// it, and a request is never sent twice within one call (libcurl's quiet retry of a reused
// connection that died is refused), so a caller's retry is exactly one more attempt on the wire.
// A call waits in the thread's event loop (net/curlwait.h), which goes on serving everything
// else meanwhile. A client belongs to one thread at a time.
#include <QByteArray>
#include <QString>

#include <memory>

using X509 = struct x509_st;

namespace platform::eventloop {
class EndRequest;
}

namespace net {

// TLS protocol versions. Default leaves the bound to the system's policy and the library.
enum class TlsVersion { Default, Tls1_0, Tls1_1, Tls1_2, Tls1_3 };

struct SoapOptions
{
    int ConnectTimeoutMs = 0; // TCP and TLS handshake; 0 = the library's default
    int ReadTimeoutMs = 0;    // the call fails when no byte moved for this long; 0 = no limit
    // The whole answer: from the request going out to the answer's last byte; 0 = no limit. A
    // server that trickles its answer runs into this one.
    int AnswerTimeoutMs = 0;
    // An answer whose body grows past this fails as a transport failure; nothing larger is held.
    qint64 MaxAnswerBytes = qint64(16) << 20;
    // Plain http is refused before anything is sent unless this allows it.
    bool AllowPlainHttp = false;
    // The allowed range. A bound can only narrow what the system's policy (minimum protocol,
    // security level) allows, never widen it.
    TlsVersion MinTls = TlsVersion::Default;
    TlsVersion MaxTls = TlsVersion::Default;
    // The program's end request, when a call may be cut short by it: once raised, the call in hand
    // stops as a failed transport (Other) and no further call sends anything. Null: a call runs to
    // its end within its time-outs.
    const platform::eventloop::EndRequest *End = nullptr;
};

enum class TransportError {
    None,                   // an HTTP answer arrived (any status)
    Refused,                // no connection could be opened
    TimeoutBeforeHandshake, // the connect time-out ran out before the TLS handshake completed
    TimeoutAfterHandshake,  // connected, then no byte for the read time-out, or the answer's time ran out
    Transient,              // connection reset, send or receive failure, closed without any answer
    TlsVerification,        // the server's certificate or host name did not verify
    TooLarge,               // the answer grew past MaxAnswerBytes
    Insecure,               // a plain http address where only https is allowed: nothing was sent
    Other,                  // anything else (TLS protocol mismatch, bad address, ...)
};

[[nodiscard]] const char *transportErrorName(TransportError Error);

struct SoapResult
{
    TransportError Error = TransportError::Other;
    QString CurlText;                // libcurl's description of the failure; empty on success
    long HttpStatus = 0;             // 0 when no HTTP answer arrived
    QByteArray Body;                 // the answer's body as received
    bool HandshakeCompleted = false; // the connection (with TLS for https) was established
    // The server's own certificate (DER) as it presented it on this call's connection, also when it
    // failed verification; empty without TLS or when no certificate came.
    QByteArray PeerCertificate;

    [[nodiscard]] bool transportOk() const { return Error == TransportError::None; }
    [[nodiscard]] bool httpOk() const { return transportOk() && HttpStatus >= 200 && HttpStatus < 300; }
};

class SoapClient
{
public:
    explicit SoapClient(SoapOptions Options = {});
    ~SoapClient();
    SoapClient(const SoapClient &) = delete;
    SoapClient &operator=(const SoapClient &) = delete;

    // A CA certificate trusted beside the system's store, from PEM or DER bytes; false (and no
    // change) when the bytes hold no certificate.
    [[nodiscard]] bool setExtraCaCertificate(const QByteArray &PemOrDer);
    // The same from a certificate object; the client keeps its own reference. Null removes it.
    void setExtraCaCertificate(X509 *Certificate);

    // POSTs Body to Url with "Content-Type: text/xml; charset=utf-8" and the SOAPAction header
    // (the action in quotation marks; "" when empty).
    [[nodiscard]] SoapResult post(const QString &Url, const QByteArray &SoapAction, const QByteArray &Body);

    // Drops the kept connection; the next call opens a new one.
    void closeConnection();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace net
