#pragma once
// What every libcurl handle of ours shares: the one global initialisation, the CA locations
// OpenSSL would use, and the sorting of libcurl's failures into our classes.
#include "net/soapclient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace net {

// curl_global_init, once per process, safe from any thread.
void initCurl();
// Points the handle at the CA file and folder of SSL_CERT_FILE and SSL_CERT_DIR when they are
// set, as OpenSSL's default paths would; libcurl reads neither itself.
void applyCaLocations(CURL *Handle);
// HandshakeCompleted: the connection was established before the failure. RetryRefused: a second
// request within one call was stopped (the first one got nothing back).
[[nodiscard]] TransportError classifyCurlError(CURLcode Code, bool HandshakeCompleted, bool RetryRefused);

// Narrows the context's protocol range to Options' range. What the system's configuration set
// (0 = no bound) is only ever tightened, never widened.
void narrowProtocols(SSL_CTX *Context, const SoapOptions &Options);

} // namespace net
