#pragma once
// What every libcurl handle of ours shares: the one global initialisation, the CA locations
// OpenSSL would use, and the sorting of libcurl's failures into our classes.
#include "net/soapclient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>

namespace net {

// Owners of a libcurl handle and header list.
struct CurlHandleFree
{
    void operator()(CURL *Handle) const { curl_easy_cleanup(Handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleFree>;
struct CurlListFree
{
    void operator()(curl_slist *List) const { curl_slist_free_all(List); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

// curl_global_init, once per process, safe from any thread.
void initCurl();
// The CAs that OpenSSL would trust: the CA file and folder of SSL_CERT_FILE and SSL_CERT_DIR when
// they are set, else OpenSSL's default ones (libcurl reads neither variable itself). The handle
// gets only the folder, so libcurl parses no file; useTrustStore then gives the connection a
// store that holds the file's certificates, the extra CA (may be null) and the folder, built once
// per extra CA and load of the environment and shared, so no connection parses the whole file.
void applyCaLocations(CURL *Handle);
void useTrustStore(SSL_CTX *Context, X509 *Extra);
// HandshakeCompleted: the connection was established before the failure. RetryRefused: a second
// request within one call was stopped (the first one got nothing back).
[[nodiscard]] TransportError classifyCurlError(CURLcode Code, bool HandshakeCompleted, bool RetryRefused);

// Narrows the context's protocol range to Options' range. What the system's configuration set
// (0 = no bound) is only ever tightened, never widened.
void narrowProtocols(SSL_CTX *Context, const SoapOptions &Options);

} // namespace net
