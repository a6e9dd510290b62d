#include "net/curlsetup.h"

#include "platform/environment.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <vector>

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

// The certificates of the CA file, read once for each load of the environment.
std::vector<std::shared_ptr<X509>> caFileCertificates()
{
    static std::mutex lock;
    static int generation = -1;
    static std::vector<std::shared_ptr<X509>> certificates;
    const std::lock_guard<std::mutex> guard(lock);
    if (generation != platform::environment::generation()) {
        generation = platform::environment::generation();
        QByteArray file = platform::environment::value("SSL_CERT_FILE").toLocal8Bit();
        if (file.isEmpty())
            file = X509_get_default_cert_file();
        certificates.clear();
        const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(file.constData(), "r"), &BIO_free);
        while (bio) {
            X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
            if (certificate == nullptr)
                break;
            certificates.emplace_back(certificate, &X509_free);
        }
        ERR_clear_error(); // the end of the file reads as an error
    }
    return certificates;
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
    QByteArray folder = platform::environment::value("SSL_CERT_DIR").toLocal8Bit();
    if (folder.isEmpty())
        folder = X509_get_default_cert_dir();
    // libcurl copies the string. With a folder and no file it reads no default file either.
    curl_easy_setopt(Handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(Handle, CURLOPT_CAPATH, folder.constData());
}

void addCaFileCertificates(SSL_CTX *Context)
{
    X509_STORE *store = SSL_CTX_get_cert_store(Context);
    for (const std::shared_ptr<X509> &certificate : caFileCertificates())
        X509_STORE_add_cert(store, certificate.get());
    ERR_clear_error(); // a certificate already in the store is no failure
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
