/*
 * Prepares libcurl handles and their OpenSSL contexts. initCurl runs libcurl's global setup once;
 * applySecureDefaults turns on verification and, through applyCaLocations, hands the handle only
 * the CA folder. useTrustStore then replaces the connection's store with a cached one holding the
 * CA file, an optional extra CA and the folder lookup. That store copies the verification flags of
 * the context's current store, so it must be called on a context libcurl has already set up.
 * narrowProtocols only tightens the TLS range, and classifyCurlError maps libcurl's codes onto
 * TransportError.
 */
#include "net/curlsetup.h"

#include "platform/environment.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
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
    // Default gives 0, which narrowProtocols takes as no bound and leaves alone.
    return 0;
}

QByteArray caFolder()
{
    // An empty or unset SSL_CERT_DIR falls back to OpenSSL's built-in folder; SSL_CERT_FILE is
    // handled the same way below.
    const QByteArray folder = platform::environment::value("SSL_CERT_DIR").toLocal8Bit();
    return folder.isEmpty() ? QByteArray(X509_get_default_cert_dir()) : folder;
}

void addCaFile(X509_STORE *Store)
{
    QByteArray file = platform::environment::value("SSL_CERT_FILE").toLocal8Bit();
    if (file.isEmpty())
        file = X509_get_default_cert_file();
    X509_STORE_load_file(Store, file.constData());
}

QByteArray derOf(X509 *Certificate)
{
    unsigned char *der = nullptr;
    // A null certificate gives an empty key, so "no extra CA" has its own cache entry.
    const int size = Certificate != nullptr ? i2d_X509(Certificate, &der) : 0;
    QByteArray result = size > 0 ? QByteArray(reinterpret_cast<const char *>(der), size) : QByteArray();
    OPENSSL_free(der);
    return result;
}

// The trusted CAs with one extra CA: the CA file's certificates, the extra one, and the CA folder
// looked up as needed, with the verification flags libcurl chose. Never changed once built.
std::shared_ptr<X509_STORE> buildStore(X509 *Extra, const X509_STORE *Template)
{
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), &X509_STORE_free);
    addCaFile(store.get());
    if (Extra != nullptr)
        X509_STORE_add_cert(store.get(), Extra);
    // The folder is not read now: OpenSSL looks certificates up there by subject hash during
    // verification.
    X509_LOOKUP *folder = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
    if (folder != nullptr)
        X509_LOOKUP_add_dir(folder, caFolder().constData(), X509_FILETYPE_PEM);
    X509_VERIFY_PARAM_set1(X509_STORE_get0_param(store.get()), X509_STORE_get0_param(Template));
    ERR_clear_error(); // a missing file or folder leaves fewer CAs, which verification shows
    return store;
}

} // namespace

void narrowProtocols(SSL_CTX *Context, const SoapOptions &Options)
{
    const int min = protocolVersion(Options.MinTls);
    // The minimum is only raised: a system minimum of TLS 1.2 with MinTls at 1.0 stays at 1.2.
    if (min != 0 && SSL_CTX_get_min_proto_version(Context) < min)
        SSL_CTX_set_min_proto_version(Context, min);
    const int max = protocolVersion(Options.MaxTls);
    const long current = SSL_CTX_get_max_proto_version(Context);
    // A current maximum of 0 means no bound, so it is always lowered to the requested one; a lower
    // current one is kept.
    if (max != 0 && (current == 0 || current > max))
        SSL_CTX_set_max_proto_version(Context, max);
}

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void applySecureDefaults(CURL *Handle, char *ErrorText)
{
    curl_easy_setopt(Handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(Handle, CURLOPT_ERRORBUFFER, ErrorText);
    // Redirections are not followed, and the peer's chain and its host name are both checked.
    curl_easy_setopt(Handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(Handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(Handle, CURLOPT_SSL_VERIFYHOST, 2L);
    applyCaLocations(Handle);
    // 0 keeps libcurl from caching a CA store between transfers.
    curl_easy_setopt(Handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
}

void applyCaLocations(CURL *Handle)
{
    // libcurl copies the string. With a folder and no file it reads no default file either; the
    // connection's store is replaced by useTrustStore.
    const QByteArray folder = caFolder();
    // No file is given, only the folder, so libcurl parses no CA file; the file's certificates
    // come from the store useTrustStore sets.
    curl_easy_setopt(Handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(Handle, CURLOPT_CAPATH, folder.constData());
}

void useTrustStore(SSL_CTX *Context, X509 *Extra)
{
    static std::mutex lock;
    static int generation = -1;
    static std::vector<std::pair<QByteArray, std::shared_ptr<X509_STORE>>> stores; // newest last
    constexpr std::size_t kept = 8;
    const std::lock_guard<std::mutex> guard(lock);
    // A new load of the environment may change SSL_CERT_FILE or SSL_CERT_DIR, so every cached
    // store is dropped.
    if (generation != platform::environment::generation()) {
        generation = platform::environment::generation();
        stores.clear();
    }
    const QByteArray key = derOf(Extra);
    auto found =
        std::find_if(stores.begin(), stores.end(), [&key](const auto &entry) { return entry.first == key; });
    if (found == stores.end()) {
        // When all eight entries are taken, the oldest one at the front is dropped.
        if (stores.size() == kept)
            stores.erase(stores.begin());
        stores.emplace_back(key, buildStore(Extra, SSL_CTX_get_cert_store(Context)));
        found = stores.end() - 1;
    }
    // The context takes its own reference, so a store that is later dropped from the cache stays
    // alive for the connections still using it.
    SSL_CTX_set1_cert_store(Context, found->second.get());
}

TransportError classifyCurlError(CURLcode Code, bool HandshakeCompleted, bool RetryRefused)
{
    // A refused retry is transient, whatever code libcurl returned.
    if (RetryRefused)
        return TransportError::Transient;
    switch (Code) {
    case CURLE_OK:
        return TransportError::None;
    case CURLE_COULDNT_CONNECT:
        return TransportError::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        // A timeout is split by whether the connection was made before it.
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
