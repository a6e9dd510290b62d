#include "commands/HttpCommands.h"

#include "commands/ErrorMessage.h"
#include "commands/Utf8To1250.h"
#include "inhouse/Exception.h"
#include "inhouse/controls/ZJvProgressDlg.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "net/addresses.h"
#include "net/transfer.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "request/ResultFile.h"
#include "request/TessvarLib.h"

#include <QLocale>
#include <QStringDecoder>

#include <climits>
#include <memory>
#include <optional>

namespace hostfs = platform::hostfs;

namespace {

// A download of more than this many bytes shows the progress window.
constexpr qint64 kWindowFrom = 10000;
// The amount received of a download without a size is shown this often.
constexpr qint64 kAmountEveryMs = 250;
// A post is over within this time, its answer or not.
constexpr qint64 kPostTimeoutMs = 2 * 60 * 1000;

// The address to request, percent-encoded one way throughout; raises for an address that cannot
// be requested, so that the command reports it.
QString RequestAddress(const QString &Address)
{
    const net::WebAddress address = net::encodeWebAddress(Address);
    if (!address.ok())
        throw Exception(QStringLiteral("Adresu [%1] nelze použít: %2").arg(Address, address.Refusal));
    return QString::fromLatin1(address.Encoded);
}

// Feeds the progress window of one download: shown once bytes of an answer that announced more
// than 10000 bytes arrive, or more than 10000 bytes of one that announced no size (the bar then
// only shows that it runs, with the bytes received in place of the time left); a confirmed stop
// there ends the transfer.
class TStatusWriter
{
public:
    explicit TStatusWriter(QString Caption) : fCaption(std::move(Caption)) {}

    // The transfer's progress (Total -1: no size announced); false stops it.
    bool Status(qint64 Received, qint64 Total)
    {
        const bool sized = Total >= 0;
        if (Received <= 0 || (sized ? Total : Received) <= kWindowFrom)
            return true;
        if (!ProgressDlg) {
            // The bar counts in units that keep a size beyond 2 GiB within its range.
            fScale = sized ? Total / INT_MAX + 1 : 1;
            ProgressDlg = std::make_unique<TZJvProgressDlg>();
            ProgressDlg->SetCaption(QStringLiteral("ZAVEX"));
            ProgressDlg->SetMin(0);
            ProgressDlg->SetMax(sized ? static_cast<int>(Total / fScale) : 0);
            ProgressDlg->SetAutoTimeLeft(sized);
            ProgressDlg->SetText(fCaption + QStringLiteral("\r\nČekejte prosím na dokončení operace..."));
            ProgressDlg->SetStayOnTop(true);
            ProgressDlg->Show();
        }
        if (sized) {
            ProgressDlg->SetValue(static_cast<int>(Received / fScale));
        } else if (const qint64 now = platform::clock::steadyMs(); now - fShownAt >= kAmountEveryMs) {
            fShownAt = now;
            ProgressDlg->SetAmountText(QStringLiteral("Staženo: ") +
                                       QLocale(QLocale::Czech).toString(Received) + QStringLiteral(" B"));
        }
        if (ProgressDlg->Breaked())
            Breaked = true;
        return !Breaked;
    }

    bool Breaked = false;

private:
    QString fCaption;
    qint64 fScale = 1;
    qint64 fShownAt = LLONG_MIN / 2; // when the amount was last shown (steady ms)
    std::unique_ptr<TZJvProgressDlg> ProgressDlg;
};

// A text body to lines in the ANSI code page: decoded by its byte-order mark (UTF-8 or UTF-16),
// else as UTF-8, once.
class TBodyText
{
public:
    // The converted bytes of the next piece.
    QByteArray Convert(QByteArrayView Piece)
    {
        if (!fDecided) {
            fHead += Piece;
            if (fHead.size() < 2)
                return {};
            Decide();
            return Pass(std::exchange(fHead, QByteArray()));
        }
        return Pass(Piece);
    }
    QByteArray Finish()
    {
        QByteArray result;
        if (!fDecided) {
            Decide();
            result = Pass(std::exchange(fHead, QByteArray()));
        }
        return result + fUtf8.Finish();
    }

private:
    void Decide()
    {
        fDecided = true;
        if (fHead.startsWith("\xFF\xFE"))
            fUtf16.emplace(QStringConverter::Utf16LE);
        else if (fHead.startsWith("\xFE\xFF"))
            fUtf16.emplace(QStringConverter::Utf16BE);
    }
    QByteArray Pass(QByteArrayView Bytes)
    {
        if (fUtf16)
            return fUtf8.Convert(QString(fUtf16->decode(Bytes)).toUtf8());
        return fUtf8.Convert(Bytes);
    }

    bool fDecided = false;
    QByteArray fHead;
    std::optional<QStringDecoder> fUtf16;
    TUtf8To1250 fUtf8{platform::codepage::ansiCodePage()};
};

// A whole answer that may be saved: reason "OK" or none, no redirection.
bool Saveable(const net::HttpAnswer &Answer)
{
    return Answer.complete() && (Answer.Reason == "OK" || Answer.Reason.isEmpty()) &&
           !(Answer.Status >= 300 && Answer.Status < 400);
}

} // namespace

void FTPFileReceive64(const TStringList &List, const QString &RequestDir, bool AsText,
                      const platform::eventloop::EndRequest *End)
{
    try {
        const QString http = Param(List, "HTTP", 1);
        QString file = Param(List, "FILE", 2);
        net::TransferOptions options;
        options.ProxyHost = Param(List, "PROXYHOST", 3);
        options.ProxyPort = Param(List, "PROXYPORT", 4);
        options.End = End;
        if (!SEmpty(file))
            file = CompleteFileName(file, RequestDir, false);
        if (SEmpty(http))
            return;
        const QString address = RequestAddress(http);
        TStatusWriter writer(QStringLiteral("Stažení souboru ") +
                             ExtractFileName(QString(http).replace(u'/', u'\\')));
        const net::TransferProgress progress = [&writer](qint64 Received, qint64 Total) {
            return writer.Status(Received, Total);
        };
        if (SEmpty(file)) {
            (void)net::httpGet(address, {}, progress, options);
            return;
        }
        // The body streams into the new file, which takes the old one's place only when the
        // answer may be saved.
        bool filled = false, saved = false, writeFailed = false;
        const hostfs::Replaced result = hostfs::replaceFile(file, [&](hostfs::OutputFile &out) {
            filled = true;
            TBodyText text;
            qint64 written = 0;
            const auto put = [&](const QByteArray &Bytes) {
                written += Bytes.size();
                writeFailed = writeFailed || !out.write(Bytes);
                return !writeFailed;
            };
            const net::BodySink sink = [&](const char *Data, qsizetype Size) {
                if (!AsText) {
                    written += Size;
                    writeFailed = writeFailed || !out.write(Data, Size);
                    return !writeFailed;
                }
                return put(text.Convert(QByteArrayView(Data, Size)));
            };
            const net::HttpAnswer answer = net::httpGet(address, sink, progress, options);
            if (writeFailed || writer.Breaked || !Saveable(answer))
                return false;
            if (AsText && (!put(text.Finish()) || written == 0))
                return false; // no line: no file
            saved = true;
            return true;
        });
        if (!result.ok() && (saved || writeFailed || !filled))
            RaiseWhenNotWritten(file, result);
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("FTPFileReceive"), &e);
    }
}

void HTTPPost64(const TStringList &List, const platform::eventloop::EndRequest *End)
{
    try {
        const QString www = Param(List, "WWW", 1);
        const QString params = Param(List, "PARAMS", 2);
        if (SEmpty(www) || SEmpty(params))
            return;
        net::TransferOptions options;
        options.TotalTimeoutMs = kPostTimeoutMs; // the answer is not even read
        options.End = End;
        (void)net::httpPost(RequestAddress(www), platform::codepage::toAnsi(params),
                            "application/x-www-form-urlencoded", options);
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("HTTPPost"), &e);
    }
}

int FTPFileSend(const QString &Host, const QString &Port, const QString &UserName, const QString &Password,
                const QString &SourceFile, const QString &TargetFile,
                const platform::eventloop::EndRequest *End)
{
    net::FtpStoreRequest request;
    request.Host = Host;
    request.Port = 21;
    if (!SEmpty(Port)) {
        bool number = false;
        request.Port = Port.trimmed().toInt(&number);
        if (!number || request.Port <= 0 || request.Port > 65535)
            return 0; // no server to log in to
    }
    request.UserName = UserName;
    request.Password = Password;
    request.SourceFile = SourceFile;
    request.TargetName = TargetFile;
    if (!hostfs::fileExists(SourceFile))
        return -1;
    net::TransferOptions options;
    options.End = End;
    switch (net::ftpStore(request, options)) {
    case net::FtpStoreResult::Stored:
        return 1;
    case net::FtpStoreResult::LoginFailed:
        return 0;
    case net::FtpStoreResult::Failed:
        break;
    }
    return -1;
}

void FTPSendRequest(const TStringList &List, const QString &RequestDir,
                    const platform::eventloop::EndRequest *End)
{
    (void)FTPFileSend(Param(List, "FTPHOST", 1), Param(List, "FTPPORT", 2), Param(List, "USERNAME", 3),
                      Param(List, "PASSWORD", 0),
                      CompleteFileName(Param(List, "SOURCEFILE", 4), RequestDir, true),
                      Param(List, "TARGETFILE", 5), End);
}
