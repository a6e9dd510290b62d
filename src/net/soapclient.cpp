#include "net/soapclient.h"

#include "net/curlsetup.h"
#include "net/curlwait.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <utility>

namespace net {

namespace {

using X509Ptr = platform::Owned<X509, X509_free>;
using BioPtr = platform::Owned<BIO, BIO_free>;

X509Ptr readCertificate(const QByteArray &Bytes)
{
    const BioPtr bio(BIO_new_mem_buf(Bytes.constData(), static_cast<int>(Bytes.size())));
    if (!bio)
        return nullptr;
    X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate) {
        const auto *der = reinterpret_cast<const unsigned char *>(Bytes.constData());
        certificate.reset(d2i_X509(nullptr, &der, static_cast<long>(Bytes.size())));
    }
    ERR_clear_error();
    return certificate;
}

// The transport's time-outs run on real time, whatever clock the rest of the program reads: the
// peer on the other end lives in it.
qint64 realTimeMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The slot of an SSL_CTX where a client notes itself for the verification callback.
int contextIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

} // namespace

const char *transportErrorName(TransportError Error)
{
    switch (Error) {
    case TransportError::None:
        return "none";
    case TransportError::Refused:
        return "refused";
    case TransportError::TimeoutBeforeHandshake:
        return "time-out before the handshake";
    case TransportError::TimeoutAfterHandshake:
        return "time-out after the handshake";
    case TransportError::Transient:
        return "transient";
    case TransportError::TlsVerification:
        return "TLS verification";
    case TransportError::TooLarge:
        return "answer too large";
    case TransportError::Insecure:
        return "not https";
    case TransportError::Other:
        break;
    }
    return "other";
}

struct SoapClient::Private
{
    SoapOptions Options;
    X509Ptr ExtraCa;
    CurlHandle Handle;
    std::unique_ptr<CurlWait> Wait; // its connection pool is the kept connection
    // State of the call in progress.
    int Requests = 0;            // requests libcurl was about to send in this call
    bool RetryRefused = false;   // a second request in one call was stopped
    bool ReadTimedOut = false;   // no byte moved for the read time-out
    bool AnswerTimedOut = false; // the answer's whole time ran out
    bool TooLarge = false;       // the answer grew past its cap
    bool Ended = false;          // the program's end cut the call short
    curl_off_t Moved = 0;        // body bytes sent and received so far
    qint64 LastByteMs = 0;
    qint64 SentMs = 0; // when the request went out
    QByteArray Received;
    QByteArray PeerCertificate; // of the kept connection
    char ErrorText[CURL_ERROR_SIZE] = {};

    CURL *handle();
    void configure(CURL *Handle);
    SoapResult judge(CURLcode Code, const QByteArray &Body);

    // The callbacks libcurl and OpenSSL call: none lets an exception out, each fails by its
    // library's convention.
    static CURLcode sslContext(CURL *, void *Context, void *Self) noexcept;
    static int verifyPeer(int PreverifyOk, X509_STORE_CTX *Store) noexcept;
    static int beforeRequest(void *Self, char *, char *, int, int) noexcept;
    static int progress(void *Self, curl_off_t, curl_off_t Received, curl_off_t, curl_off_t Sent) noexcept;
    static size_t header(char *, size_t Size, size_t Count, void *Self) noexcept;
    static size_t body(char *Data, size_t Size, size_t Count, void *Self) noexcept;
};

CURL *SoapClient::Private::handle()
{
    if (!Handle) {
        initCurl();
        Handle.reset(curl_easy_init());
        if (Handle)
            configure(Handle.get());
        Wait = std::make_unique<CurlWait>();
    }
    return Handle.get();
}

void SoapClient::Private::configure(CURL *H)
{
    applySecureDefaults(H, ErrorText);
    curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, Options.AllowPlainHttp ? "http,https" : "https");
    curl_easy_setopt(H, CURLOPT_SSL_CTX_FUNCTION, &Private::sslContext);
    curl_easy_setopt(H, CURLOPT_SSL_CTX_DATA, this);
    curl_easy_setopt(H, CURLOPT_PREREQFUNCTION, &Private::beforeRequest);
    curl_easy_setopt(H, CURLOPT_PREREQDATA, this);
    if (Options.ConnectTimeoutMs > 0)
        curl_easy_setopt(H, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Options.ConnectTimeoutMs));
    if (Options.ReadTimeoutMs > 0 || Options.AnswerTimeoutMs > 0) {
        curl_easy_setopt(H, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(H, CURLOPT_XFERINFOFUNCTION, &Private::progress);
        curl_easy_setopt(H, CURLOPT_XFERINFODATA, this);
    }
    curl_easy_setopt(H, CURLOPT_HEADERFUNCTION, &Private::header);
    curl_easy_setopt(H, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(H, CURLOPT_WRITEFUNCTION, &Private::body);
    curl_easy_setopt(H, CURLOPT_WRITEDATA, this);
    if (Options.MaxAnswerBytes > 0) // an announced length past the cap stops before any byte
        curl_easy_setopt(H, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Options.MaxAnswerBytes));
}

CURLcode SoapClient::Private::sslContext(CURL *, void *Context, void *Self) noexcept
{
    try {
        auto *self = static_cast<Private *>(Self);
        auto *context = static_cast<SSL_CTX *>(Context);
        useTrustStore(context, self->ExtraCa.get());
        narrowProtocols(context, self->Options);
        // Keeps the verification as libcurl set it and only notes the certificate it judges.
        SSL_CTX_set_ex_data(context, contextIndex(), self);
        SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &Private::verifyPeer);
        return CURLE_OK;
    } catch (...) {
        return CURLE_SSL_CONNECT_ERROR; // no connection without our trust store
    }
}

int SoapClient::Private::verifyPeer(int PreverifyOk, X509_STORE_CTX *Store) noexcept
try {
    const auto *ssl =
        static_cast<const SSL *>(X509_STORE_CTX_get_ex_data(Store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto *self = ssl != nullptr
                     ? static_cast<Private *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), contextIndex()))
                     : nullptr;
    X509 *leaf = X509_STORE_CTX_get0_cert(Store);
    if (self != nullptr && leaf != nullptr) {
        unsigned char *der = nullptr;
        const int size = i2d_X509(leaf, &der);
        self->PeerCertificate =
            size > 0 ? QByteArray(reinterpret_cast<const char *>(der), size) : QByteArray();
        OPENSSL_free(der);
    }
    return PreverifyOk;
} catch (...) {
    return 0; // a certificate we could not look at is not accepted
}

// Runs when the connection is established, just before a request goes out. A second request in
// one call is libcurl retrying on a fresh connection after a reused one died with the request
// sent: refused, so that the caller alone decides about sending again.
int SoapClient::Private::beforeRequest(void *Self, char *, char *, int, int) noexcept
{
    auto *self = static_cast<Private *>(Self);
    if (++self->Requests > 1) {
        self->RetryRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    self->LastByteMs = self->SentMs = realTimeMs();
    return CURL_PREREQFUNC_OK;
}

// The read time-out: no byte sent or received for ReadTimeoutMs once the request goes out; and
// the answer's time-out: AnswerTimeoutMs from the request going out, however the bytes come.
// libcurl's low-speed limit averages over several seconds and would wait longer. libcurl calls
// this at least once a second.
int SoapClient::Private::progress(void *Self, curl_off_t, curl_off_t Received, curl_off_t,
                                  curl_off_t Sent) noexcept
{
    auto *self = static_cast<Private *>(Self);
    if (self->Requests == 0)
        return 0; // connecting: the connect time-out rules
    const qint64 now = realTimeMs();
    if (self->Options.AnswerTimeoutMs > 0 && now - self->SentMs >= self->Options.AnswerTimeoutMs) {
        self->AnswerTimedOut = true;
        return 1;
    }
    if (Received + Sent != self->Moved) {
        self->Moved = Received + Sent;
        self->LastByteMs = now;
    } else if (self->Options.ReadTimeoutMs > 0 && now - self->LastByteMs >= self->Options.ReadTimeoutMs) {
        self->ReadTimedOut = true;
        return 1;
    }
    return 0;
}

size_t SoapClient::Private::header(char *, size_t Size, size_t Count, void *Self) noexcept
{
    static_cast<Private *>(Self)->LastByteMs = realTimeMs();
    return Size * Count;
}

// The answer's body, up to its cap; a short count makes libcurl end the transfer.
size_t SoapClient::Private::body(char *Data, size_t Size, size_t Count, void *Self) noexcept
{
    auto *self = static_cast<Private *>(Self);
    const size_t bytes = Size * Count;
    if (self->Options.MaxAnswerBytes > 0 &&
        static_cast<qint64>(bytes) > self->Options.MaxAnswerBytes - self->Received.size()) {
        self->TooLarge = true;
        return 0;
    }
    try {
        self->Received.append(Data, static_cast<qsizetype>(bytes));
    } catch (...) {
        self->TooLarge = true;
        return 0;
    }
    return bytes;
}

SoapResult SoapClient::Private::judge(CURLcode Code, const QByteArray &Body)
{
    SoapResult result;
    result.HandshakeCompleted = Requests > 0;
    result.PeerCertificate = PeerCertificate;
    if (Code == CURLE_OK) {
        result.Error = TransportError::None;
        curl_easy_getinfo(Handle.get(), CURLINFO_RESPONSE_CODE, &result.HttpStatus);
        result.Body = Body;
        return result;
    }
    const bool tooLarge = TooLarge || Code == CURLE_FILESIZE_EXCEEDED;
    if (Ended)
        result.Error = TransportError::Other;
    else if (ReadTimedOut || AnswerTimedOut)
        result.Error = TransportError::TimeoutAfterHandshake;
    else if (tooLarge)
        result.Error = TransportError::TooLarge;
    else
        result.Error = classifyCurlError(Code, result.HandshakeCompleted, RetryRefused);
    // Our own stops read better in the words of what happened than in libcurl's "aborted".
    if (Ended)
        result.CurlText = QStringLiteral("The call was stopped: the program is ending");
    else if (AnswerTimedOut)
        result.CurlText =
            QStringLiteral("Operation timed out: no whole answer within %1 ms").arg(Options.AnswerTimeoutMs);
    else if (ReadTimedOut)
        result.CurlText = QStringLiteral("Operation timed out: no data for %1 ms").arg(Options.ReadTimeoutMs);
    else if (tooLarge)
        result.CurlText = QStringLiteral("The answer is larger than %1 bytes").arg(Options.MaxAnswerBytes);
    else if (RetryRefused)
        result.CurlText = QStringLiteral("Connection closed without a response");
    else
        result.CurlText = QString::fromUtf8(ErrorText[0] != 0 ? ErrorText : curl_easy_strerror(Code));
    return result;
}

SoapClient::SoapClient(SoapOptions Options) : d(std::make_unique<Private>())
{
    d->Options = Options;
}

SoapClient::~SoapClient() = default;

bool SoapClient::setExtraCaCertificate(const QByteArray &PemOrDer)
{
    X509Ptr certificate = readCertificate(PemOrDer);
    if (!certificate)
        return false;
    d->ExtraCa = std::move(certificate);
    closeConnection();
    return true;
}

void SoapClient::setExtraCaCertificate(X509 *Certificate)
{
    if (Certificate != nullptr)
        X509_up_ref(Certificate);
    d->ExtraCa.reset(Certificate);
    closeConnection();
}

void SoapClient::closeConnection()
{
    d->Handle.reset();
    d->Wait.reset();
    d->PeerCertificate.clear();
}

SoapResult SoapClient::post(const QString &Url, const QByteArray &SoapAction, const QByteArray &Body)
{
    if (!d->Options.AllowPlainHttp &&
        !Url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        SoapResult refused;
        refused.Error = TransportError::Insecure;
        refused.CurlText = QStringLiteral("Only https addresses are used; refused: %1").arg(Url);
        return refused;
    }
    CURL *h = d->handle();
    if (h == nullptr) {
        SoapResult failed;
        failed.CurlText = QStringLiteral("libcurl could not create a transfer");
        return failed;
    }
    const QByteArray url = Url.toUtf8();
    const CurlList headers(curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8"));
    curl_slist *list = headers.get();
    list = curl_slist_append(list, QByteArray("SOAPAction: \"" + SoapAction + '"').constData());
    list = curl_slist_append(list, "Expect:"); // the body goes at once, without waiting for 100
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, Body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
    d->Requests = 0;
    d->RetryRefused = false;
    d->ReadTimedOut = false;
    d->AnswerTimedOut = false;
    d->TooLarge = false;
    d->Received.clear();
    d->Moved = 0;
    d->ErrorText[0] = 0;
    // libcurl calls the progress function on every move; the watch asks the same about once a
    // second, so that the time-outs also end a call on which nothing moves at all.
    const auto watch = [this, h] {
        curl_off_t received = 0, sent = 0;
        curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
        return Private::progress(d.get(), 0, received, 0, sent) == 0;
    };
    const CurlWait::Outcome outcome = d->Wait->run(h, d->Options.End, watch);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    d->Ended = outcome.By == CurlWait::Cut::End;
    SoapResult result = d->judge(outcome.Code, std::exchange(d->Received, QByteArray()));
    if (!result.httpOk())
        closeConnection(); // a failed call leaves no connection for the next one
    return result;
}

} // namespace net
