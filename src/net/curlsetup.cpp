#include "net/curlsetup.h"

#include "platform/environment.h"

#include <mutex>

namespace net {

namespace {

int protocolVersion(TlsVersion Version)
{
    switch (Version) {
    case TlsVersion::Tls1_0:
        return TLS1_VERSION;
    case TlsVersion::Tls1_1:
        return TLS1_1_VERSION;
    case TlsVersion::Tls1_2:
        return TLS1_2_VERSION;
    case TlsVersion::Tls1_3:
        return TLS1_3_VERSION;
    case TlsVersion::Default:
        break;
    }
    return 0;
}

} // namespace

void narrowProtocols(SSL_CTX *Context, const SoapOptions &Options)
{
    const int min = protocolVersion(Options.MinTls);
    if (min != 0 && SSL_CTX_get_min_proto_version(Context) < min)
        SSL_CTX_set_min_proto_version(Context, min);
    const int max = protocolVersion(Options.MaxTls);
    const long current = SSL_CTX_get_max_proto_version(Context);
    if (max != 0 && (current == 0 || current > max))
        SSL_CTX_set_max_proto_version(Context, max);
}

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void applyCaLocations(CURL *Handle)
{
    const QByteArray file = platform::environment::value("SSL_CERT_FILE").toLocal8Bit();
    const QByteArray folder = platform::environment::value("SSL_CERT_DIR").toLocal8Bit();
    // libcurl copies the strings.
    if (!file.isEmpty())
        curl_easy_setopt(Handle, CURLOPT_CAINFO, file.constData());
    if (!folder.isEmpty())
        curl_easy_setopt(Handle, CURLOPT_CAPATH, folder.constData());
}

TransportError classifyCurlError(CURLcode Code, bool HandshakeCompleted, bool RetryRefused)
{
    if (RetryRefused)
        return TransportError::Transient;
    switch (Code) {
    case CURLE_OK:
        return TransportError::None;
    case CURLE_COULDNT_CONNECT:
        return TransportError::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return HandshakeCompleted ? TransportError::TimeoutAfterHandshake
                                  : TransportError::TimeoutBeforeHandshake;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return TransportError::Transient;
    case CURLE_PEER_FAILED_VERIFICATION:
        return TransportError::TlsVerification;
    default:
        return TransportError::Other;
    }
}

} // namespace net
