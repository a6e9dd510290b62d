#pragma once
// Plain HTTP(S) and FTP transfers with libcurl on the setup the SOAP client uses: the system's CA
// store (SSL_CERT_FILE and SSL_CERT_DIR replace it), the host name always verified, libcurl's
// proxies from the environment unless a proxy is named. HTTP/1.1 only, redirections are not
// followed.
//
// No transfer can hang for ever: the connection (TCP and TLS handshake) must be made within
// ConnectTimeoutMs, a transfer that moves no byte for StallTimeoutMs is aborted, and so is one
// that is not over within TotalTimeoutMs. A transfer waits in the thread's event loop
// (net/curlwait.h), and the program's end request stops it as its own stop would.
#include "net/soapclient.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace net {

struct TransferOptions
{
    int ConnectTimeoutMs = 30000;
    int StallTimeoutMs = 60000;
    qint64 TotalTimeoutMs = 2LL * 60 * 60 * 1000;
    QString ProxyHost; // empty: libcurl's proxy variables
    QString ProxyPort; // empty: libcurl's default port for the proxy
    // Stops the transfer when raised (and starts none); null: nothing but the limits ends it.
    const platform::eventloop::EndRequest *End = nullptr;
};

// The body as it arrives; false stops the transfer.
using BodySink = std::function<bool(const char *Data, qsizetype Size)>;
// Bytes received so far and the size the answer announced (-1 when none); false stops the
// transfer. Called as bytes arrive and about once a second while none do.
using TransferProgress = std::function<bool(qint64 Received, qint64 Total)>;

struct HttpAnswer
{
    TransportError Error = TransportError::Other; // None: a whole answer arrived
    QString CurlText;                             // libcurl's description of a failure
    bool Stopped = false;                         // the sink, the progress or the end stopped it
    bool Ended = false;                           // the program's end request stopped it
    long Status = 0;                              // of the final answer; 0 when no answer came
    QByteArray Reason;                            // the final answer's reason phrase, as sent
    qint64 ContentLength = -1;

    // A whole answer arrived and nobody stopped it.
    [[nodiscard]] bool complete() const { return Error == TransportError::None && !Stopped; }
};

// GET of Url; the body goes to Sink.
[[nodiscard]] HttpAnswer httpGet(const QString &Url, const BodySink &Sink, const TransferProgress &Progress,
                                 const TransferOptions &Options = {});
// POST of Body with ContentType; the answer's body is read and dropped.
[[nodiscard]] HttpAnswer httpPost(const QString &Url, const QByteArray &Body, const QByteArray &ContentType,
                                  const TransferOptions &Options = {});

enum class FtpStoreResult { Stored, LoginFailed, Failed };

struct FtpStoreRequest
{
    QString Host;
    int Port = 21;
    QString UserName;
    QString Password;
    QString SourceFile; // a local file, read as it is sent
    QString TargetName; // the remote name, used as it is: no change of folder
};

// One STOR of SourceFile as TargetName. The login goes over TLS whenever the server offers it
// (AUTH TLS before USER), and the data as well; a server that refuses AUTH is used in plain. A
// server whose certificate does not verify ends it with Failed before the login.
[[nodiscard]] FtpStoreResult ftpStore(const FtpStoreRequest &Request, const TransferOptions &Options = {});

// The URL path of an FTP remote name: its bytes in the ANSI code page, as the request file has
// them, every byte but unreserved ones percent-encoded, so "/" and ";" are no separators; a
// leading "/" is kept as the root.
[[nodiscard]] QByteArray ftpRemotePath(const QString &TargetName);

} // namespace net
