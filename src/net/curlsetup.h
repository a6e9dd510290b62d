#pragma once
// What every libcurl handle of ours shares: the one global initialisation, the CA locations
// OpenSSL would use, and the sorting of libcurl's failures into our classes.
#include "net/soapclient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace net {

// curl_global_init, once per process, safe from any thread.
void initCurl();
// The CAs that OpenSSL would trust: the CA file and folder of SSL_CERT_FILE and SSL_CERT_DIR when
// they are set, else OpenSSL's default ones (libcurl reads neither variable itself). The handle
// gets only the folder, whose certificates are looked up as needed; the file's certificates are
// read once per process (again after the environment was loaded anew) and added to each
// connection's store by addCaFileCertificates, so no connection parses the whole file again.
void applyCaLocations(CURL *Handle);
void addCaFileCertificates(SSL_CTX *Context);
// HandshakeCompleted: the connection was established before the failure. RetryRefused: a second
// request within one call was stopped (the first one got nothing back).
[[nodiscard]] TransportError classifyCurlError(CURLcode Code, bool HandshakeCompleted, bool RetryRefused);

// Narrows the context's protocol range to Options' range. What the system's configuration set
// (0 = no bound) is only ever tightened, never widened.
void narrowProtocols(SSL_CTX *Context, const SoapOptions &Options);

} // namespace net
