/*
 * Runs single HTTP GET and POST requests and FTP uploads through libcurl, each on an easy handle
 * of its own. newHandle sets trust, time-outs and the body writer, setHttp adds the HTTP parts,
 * and the request's Prepare adds its method. perform waits in a fresh CurlWait, and finish turns
 * the code and what the callbacks gathered into an HttpAnswer. A Transfer on the caller's stack is
 * the state every callback of one transfer shares, so it must outlive the wait.
 */
#include "net/transfer.h"

#include "net/curlsetup.h"
#include "net/curlwait.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace net {

namespace {

// Given to GETs only as CURLOPT_BUFFERSIZE; POSTs and FTP uploads keep libcurl's own size.
constexpr long kDownloadBuffer = 512L * 1024;

// What the callbacks of one transfer share.
struct Transfer
{
    // Null or empty Sink and Progress mean the body is dropped and nothing is asked; Source is set
    // only for an FTP upload.
    const BodySink *Sink = nullptr;
    const TransferProgress *Progress = nullptr;
    platform::hostfs::InputFile *Source = nullptr;
    // Stopped: a sink or progress function refused or threw; Ended: the program's end cut the
    // wait.
    bool Stopped = false;
    bool Ended = false;
    // Status and Reason come from the last non-interim status line; they stay 0 and empty when
    // none arrived.
    long Status = 0;
    QByteArray Reason;
    char ErrorText[CURL_ERROR_SIZE] = {};
};

size_t writeBody(char *Data, size_t Size, size_t Count, void *Self) noexcept
{
    auto *t = static_cast<Transfer *>(Self);
    const size_t bytes = Size * Count;
    try {
        // Bytes are accepted when there is no sink to give them to; a false answer or a throw
        // falls through to the stop below.
        if (t->Sink == nullptr || !*t->Sink || (*t->Sink)(Data, static_cast<qsizetype>(bytes)))
            return bytes;
    } catch (...) {
    }
    t->Stopped = true;
    return CURL_WRITEFUNC_ERROR;
}

size_t readSource(char *Data, size_t Size, size_t Count, void *Self) noexcept
{
    auto *t = static_cast<Transfer *>(Self);
    // A read of 0 tells libcurl the file is at its end; a negative one aborts the upload.
    const qint64 read = t->Source->read(Data, static_cast<qint64>(Size * Count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

// Status lines: "HTTP/1.1 200 OK". An interim (1xx) answer is skipped; the final one wins.
size_t header(char *Data, size_t Size, size_t Count, void *Self) noexcept
{
    auto *t = static_cast<Transfer *>(Self);
    const size_t bytes = Size * Count;
    try {
        // Drops the CRLF or lone LF ending: for "HTTP/1.1 200 OK\r\n", chopped(2) leaves "HTTP/1.1
        // 200 OK".
        const QByteArray line = QByteArray(Data, static_cast<qsizetype>(bytes))
                                    .chopped(bytes >= 2 && Data[bytes - 2] == '\r'
                                                 ? 2
                                                 : (bytes >= 1 && Data[bytes - 1] == '\n' ? 1 : 0));
        if (!line.startsWith("HTTP/"))
            return bytes;
        const qsizetype first = line.indexOf(' ');
        if (first < 0)
            return bytes;
        const qsizetype second = line.indexOf(' ', first + 1);
        // The status lies between the first and second space: first 8, second 12 gives mid(9, 3),
        // "200". Without a second space the rest of the line is read, and text that is no number
        // gives 0.
        const long status = line.mid(first + 1, second < 0 ? -1 : second - first - 1).toLong();
        // An interim answer such as "100 Continue" leaves the final status to a later line.
        if (status >= 100 && status < 200)
            return bytes;
        t->Status = status;
        t->Reason = second < 0 ? QByteArray() : line.mid(second + 1);
    } catch (...) {
        // A count other than the bytes given makes libcurl end the transfer with a write error.
        return 0; // stops the transfer
    }
    return bytes;
}

int progress(void *Self, curl_off_t DownloadTotal, curl_off_t Downloaded, curl_off_t, curl_off_t) noexcept
{
    auto *t = static_cast<Transfer *>(Self);
    try {
        if (t->Progress == nullptr || !*t->Progress ||
            (*t->Progress)(Downloaded, DownloadTotal > 0 ? DownloadTotal : -1))
            return 0;
    } catch (...) {
    }
    t->Stopped = true;
    // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
    return 1;
}

CURLcode sslContext(CURL *, void *Context, void *) noexcept
{
    // Only the system's trust store: no extra CA certificate.
    useTrustStore(static_cast<SSL_CTX *>(Context), nullptr);
    return CURLE_OK;
}

// What every transfer sets: trust, time-outs, the stall watchdog and the error text.
CurlHandle newHandle(Transfer &T, const TransferOptions &Options)
{
    initCurl();
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return handle;
    CURL *h = handle.get();
    applySecureDefaults(h, T.ErrorText);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &sslContext);
    if (Options.ConnectTimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Options.ConnectTimeoutMs));
    if (Options.StallTimeoutMs > 0) {
        // Less than a byte a second for that long: stalled.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Whole seconds, rounded down and at least one: 2500 ms gives 2 s, 500 ms gives 1 s.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(Options.StallTimeoutMs / 1000)));
    }
    if (Options.TotalTimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(Options.TotalTimeoutMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &T);
    return handle;
}

void setHttp(CURL *H, Transfer &T, const TransferOptions &Options)
{
    curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(H, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Keeps a proxy's answer to CONNECT out of header, so it cannot become the transfer's Status.
    curl_easy_setopt(H, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(H, CURLOPT_HEADERFUNCTION, &header);
    curl_easy_setopt(H, CURLOPT_HEADERDATA, &T);
    if (!Options.ProxyHost.trimmed().isEmpty()) {
        curl_easy_setopt(H, CURLOPT_PROXY, Options.ProxyHost.trimmed().toUtf8().constData());
        curl_easy_setopt(H, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(H, CURLOPT_NOPROXY, ""); // the proxy named for this transfer, always
        bool number = false;
        const long port = Options.ProxyPort.trimmed().toLong(&number);
        // A port that is not a number from 1 to 65535 is left unset.
        if (number && port > 0 && port < 65536)
            curl_easy_setopt(H, CURLOPT_PROXYPORT, port);
    }
}

HttpAnswer finish(CURL *H, Transfer &T, CURLcode Code)
{
    HttpAnswer answer;
    // A stop by the program's end counts as a stop too.
    answer.Stopped = T.Stopped || T.Ended;
    answer.Ended = T.Ended;
    answer.Status = T.Status;
    answer.Reason = T.Reason;
    curl_off_t length = -1;
    // Set only when the server announced a length.
    if (curl_easy_getinfo(H, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        answer.ContentLength = length;
    if (Code != CURLE_OK) {
        // This module tracks neither the handshake nor refused retries. A code the mapping calls
        // None is still reported as Other, so a failed transfer never reads as a success.
        answer.Error = classifyCurlError(Code, false, false);
        if (answer.Error == TransportError::None)
            answer.Error = TransportError::Other;
        answer.CurlText = QString::fromUtf8(T.ErrorText[0] != 0 ? T.ErrorText : curl_easy_strerror(Code));
    } else {
        answer.Error = TransportError::None;
    }
    return answer;
}

// Runs the transfer in the event loop. The watch asks the progress function, as libcurl does
// while bytes move, also while none do, so a stop is taken within a second.
CURLcode perform(CURL *H, Transfer &T, const TransferOptions &Options)
{
    // A new CurlWait per transfer: no connection is kept from one transfer to the next.
    CurlWait wait;
    const auto watch = [H, &T] {
        if (T.Progress == nullptr || !*T.Progress)
            return true;
        curl_off_t total = -1, received = 0;
        curl_easy_getinfo(H, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        curl_easy_getinfo(H, CURLINFO_SIZE_DOWNLOAD_T, &received);
        return progress(&T, total, received, 0, 0) == 0;
    };
    const CurlWait::Outcome outcome = wait.run(H, Options.End, watch);
    T.Ended = outcome.By == CurlWait::Cut::End;
    return outcome.Code;
}

} // namespace

namespace {

// One HTTP request on a handle of its own; Prepare adds what the method needs.
HttpAnswer httpRequest(const QString &Url, Transfer &T, const TransferOptions &Options,
                       const std::function<void(CURL *)> &Prepare)
{
    CurlHandle handle = newHandle(T, Options);
    // No handle: the default answer, with no HTTP status.
    if (!handle)
        return {};
    CURL *h = handle.get();
    setHttp(h, T, Options);
    const QByteArray url = Url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    Prepare(h);
    // finish reads the response's length from the handle, which lives until this returns.
    return finish(h, T, perform(h, T, Options));
}

} // namespace

HttpAnswer httpGet(const QString &Url, const BodySink &Sink, const TransferProgress &Progress,
                   const TransferOptions &Options)
{
    Transfer t;
    t.Sink = &Sink;
    t.Progress = &Progress;
    // Only GET installs the progress function, so POST and FTP have none and their watch always
    // goes on.
    return httpRequest(Url, t, Options, [&t](CURL *h) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        // Large reads: fewer writes and progress calls for a large body.
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBuffer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    });
}

HttpAnswer httpPost(const QString &Url, const QByteArray &Body, const QByteArray &ContentType,
                    const TransferOptions &Options)
{
    Transfer t;
    // The header list lives until httpRequest returns, past the whole transfer that uses it.
    const CurlList headers(
        curl_slist_append(nullptr, QByteArray("Content-Type: " + ContentType).constData()));
    return httpRequest(Url, t, Options, [&](CURL *h) {
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, Body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
    });
}

QByteArray ftpRemotePath(const QString &TargetName)
{
    // With nothing excluded, every byte but letters, digits and "-._~" is encoded: "a b/c.txt"
    // becomes "a%20b%2Fc.txt", one name in the login folder.
    return platform::codepage::toAnsi(TargetName).toPercentEncoding(QByteArray(), QByteArray());
}

FtpStoreResult ftpStore(const FtpStoreRequest &Request, const TransferOptions &Options)
{
    platform::hostfs::InputFile source(Request.SourceFile);
    // An unreadable source fails before any handle or connection.
    if (!source.isOpen())
        return FtpStoreResult::Failed;
    Transfer t;
    t.Source = &source;
    CurlHandle handle = newHandle(t, Options);
    if (!handle)
        return FtpStoreResult::Failed;
    CURL *h = handle.get();
    // toAce turns a host name with non-ASCII letters into its ASCII form for the address.
    const QByteArray url = QByteArray("ftp://") + QUrl::toAce(Request.Host.trimmed()) + ":" +
                           QByteArray::number(Request.Port) + "/" + ftpRemotePath(Request.TargetName);
    const QByteArray user = platform::codepage::toAnsi(Request.UserName);
    const QByteArray password = platform::codepage::toAnsi(Request.Password);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    // AUTH TLS before USER when the server has it; the data connections go under TLS as well.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // The whole path goes in one command, without changing folder first.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &readSource);
    curl_easy_setopt(h, CURLOPT_READDATA, &t);
    const qint64 size = source.size();
    // An unknown size (negative) leaves libcurl to send until readSource returns 0.
    if (size >= 0)
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    // Only a refused login is told apart; any other failure, a stop by the program's end included,
    // is Failed.
    switch (perform(h, t, Options)) {
    case CURLE_OK:
        return FtpStoreResult::Stored;
    case CURLE_LOGIN_DENIED:
        return FtpStoreResult::LoginFailed;
    default:
        return FtpStoreResult::Failed;
    }
}

} // namespace net
