#pragma once
// What every libcurl handle of ours shares: the one global initialisation, the CA locations
// OpenSSL would use, and the sorting of libcurl's failures into our classes.
#include "net/soapclient.h"
#include "platform/owned.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>

namespace net {

using CurlHandle = platform::Owned<CURL, curl_easy_cleanup>;
using CurlList = platform::Owned<curl_slist, curl_slist_free_all>;
using CurlMulti = platform::Owned<CURLM, curl_multi_cleanup>;

// curl_global_init, once per process, safe from any thread.
void initCurl();
// What every handle of ours starts with: no signals, ErrorText (CURL_ERROR_SIZE bytes, kept by
// the caller) for the failure's text, the peer's chain and host name verified against the CAs of
// applyCaLocations (no store shared between handles: useTrustStore gives each connection its
// own), and redirections not followed.
void applySecureDefaults(CURL *Handle, char *ErrorText);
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
