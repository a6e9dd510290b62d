// FTPGET, FTPRECEIVE, HTTPPOST and FTPSEND against real local servers: exact bytes, the reason
// phrases and failures that write nothing, the text conversion, proxies, TLS and the FTP login.
#include "commands/HttpCommands.h"
#include "commandtest.h"
#include "httppeers.h"
#include "platform/environment.h"
#include "support/skip.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <random>
#include <string>

namespace {

// A fixed seed gives the same bytes each run. Each byte is the low eight bits of a 32-bit output
// of the generator.
QByteArray randomBytes(qsizetype Size, unsigned Seed)
{
    std::mt19937 gen(Seed);
    QByteArray bytes(Size, Qt::Uninitialized);
    for (char &c : bytes)
        c = static_cast<char>(gen());
    return bytes;
}

// The text with a little-endian byte-order mark.
QByteArray utf16le(const QString &Text)
{
    // Copies the UTF-16 code units as they lie in memory, so the bytes after the FF FE mark are
    // little-endian on a little-endian host.
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(Text.utf16()), Text.size() * 2);
}

class HttpCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // Both spellings are set, so a proxy configured in the environment never sits between the
        // command and the local servers.
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        // Text downloads and form data are converted to code page 1250. load is called after
        // changing the variables so that the change takes effect.
        qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
        platform::environment::load();
    }
    void TearDown() override
    {
        // Reset and reloaded, so a later test does not inherit this test's code page or
        // certificate file.
        qunsetenv("TESSVAR_ANSI_CODEPAGE");
        qunsetenv("SSL_CERT_FILE");
        platform::environment::load();
        CommandTest::TearDown();
    }

    // Runs FTPFileReceive64 with the HTTP and FILE keys. AsText selects the text conversion, which
    // the tests use for FTPRECEIVE.
    void get(const QString &Url, const char *File, bool AsText = false)
    {
        FTPFileReceive64(
            request({QStringLiteral("HTTP=") + Url, QStringLiteral("FILE=") + QString::fromUtf8(File)}),
            requestDir(), AsText);
    }
};

// The same 300000 bytes are served three ways, and all three files must match byte for byte.
TEST_F(HttpCommands, FtpGetSavesTheExactBytesWithOrWithoutAnAnnouncedSize)
{
    WebPeer web;
    const QByteArray data = randomBytes(300000, 7);
    web.put(QStringLiteral("a.bin"), data);
    get(web.url(QStringLiteral("/files/a.bin")), "A.BIN");
    EXPECT_EQ(read("A.BIN"), data) << "a bare name lands in the request folder";
    get(web.url(QStringLiteral("/chunked/a.bin")), "B.BIN");
    EXPECT_EQ(read("B.BIN"), data);
    get(web.url(QStringLiteral("/continue/a.bin")), "C.BIN");
    EXPECT_EQ(read("C.BIN"), data) << "an interim answer is no final one";
    EXPECT_EQ(seen().shown, 0);
    EXPECT_TRUE(boxes_.isEmpty());
}

// 10000 bytes downloads without the window; 10001 bytes shows it.
TEST_F(HttpCommands, OnlyADownloadLargerThan10000BytesShowsTheWindow)
{
    WebPeer web;
    web.put(QStringLiteral("big.bin"), randomBytes(300000, 5));
    web.put(QStringLiteral("10000.bin"), randomBytes(10000, 6));
    web.put(QStringLiteral("10001.bin"), randomBytes(10001, 6));
    const struct
    {
        const char *path;
        bool window;
    } cases[] = {
        {"/files/big.bin", true},
        // No size announced: shown once more than 10000 bytes came, so that it can be stopped.
        {"/chunked/big.bin", true},
        {"/files/10000.bin", false},
        {"/files/10001.bin", true},
    };
    for (const auto &c : cases) {
        // The window lets the event loop run while it is up: the timer looks at it then.
        QString shown;
        // A zero-interval timer fires each time the event loop runs. While the window is up, the
        // loop runs, so the timer sees the window.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&shown] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // Records the title and label text of the progress window whenever it is visible.
                if (w->objectName() == QLatin1String("ZFormProg") && w->isVisible())
                    shown =
                        w->windowTitle() + u'|' + w->findChild<QLabel *>(QStringLiteral("Label1"))->text();
            }
        });
        look.start(0);
        get(web.url(QString::fromUtf8(c.path)), "OUT.BIN");
        look.stop();
        // The expected label ends in the last section of the path; for example, "/files/10001.bin"
        // gives "10001.bin".
        EXPECT_EQ(shown, c.window ? QStringLiteral(
                                        "ZAVEX|Stažení souboru %1\r\nČekejte prosím na dokončení operace...")
                                        .arg(QString::fromUtf8(c.path).section(u'/', -1))
                                  : QString())
            << c.path;
        // Once the call returns, the progress window must be closed.
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->objectName() == QLatin1String("ZFormProg") && w->isVisible())
                << "gone afterwards";
    }
}

// A body is saved only when it is complete and its reason phrase is OK or empty, whatever the
// status code. Otherwise the old file stays.
TEST_F(HttpCommands, OnlyAWholeAnswerWithReasonOkOrNoneIsSaved)
{
    WebPeer web;
    const struct
    {
        const char *path;
        bool saved;
    } cases[] = {
        {"/status/200/OK", true},
        {"/status/200/", true},
        {"/status/200/Fine", false},
        {"/status/404/Not%20Found", false},
        {"/status/404/OK", true}, // the reason decides, not the code
        {"/status/500/Internal%20Server%20Error", false},
        {"/status/302/Found", false},
        {"/status/301/OK", false}, // a redirection is never saved and never followed
        {"/cut", false},           // the body ends before its announced size
        {"/nowhere", false},
    };
    int i = 0;
    for (const auto &c : cases) {
        // Starts at 0, so each path gets a fresh folder holding only OUT.BIN with "old".
        useCaseFolder(i++);
        write("OUT.BIN", "old");
        get(web.url(QString::fromUtf8(c.path)), "OUT.BIN");
        // "not this body\r\n" is what the server sends for every status path.
        EXPECT_EQ(read("OUT.BIN"), c.saved ? QByteArray("not this body\r\n") : QByteArray("old")) << c.path;
        // The only name is OUT.BIN, so no temporary download file remains.
        EXPECT_EQ(entries(), QStringList{QStringLiteral("OUT.BIN")}) << c.path << ": nothing left behind";
    }
    EXPECT_EQ(seen().shown, 0);
}

TEST_F(HttpCommands, ANoConnectionWritesNothingAndReportsNothing)
{
    int port = 0;
    {
        WebPeer gone;
        port = gone.peer.port();
    }
    write("OUT.BIN", "old");
    get(QStringLiteral("http://127.0.0.1:%1/files/a.bin").arg(port), "OUT.BIN");
    EXPECT_EQ(read("OUT.BIN"), QByteArray("old"));
    get(QStringLiteral("http://127.0.0.1:%1/files/a.bin").arg(port), "NEW.BIN");
    EXPECT_FALSE(exists("NEW.BIN"));
    EXPECT_EQ(seen().shown, 0);
    EXPECT_TRUE(boxes_.isEmpty());
}

// UTF-8 with or without a mark, and UTF-16 with a mark, must all convert once to the same code
// page lines with CR LF. An empty body, or a mark alone, writes no file.
TEST_F(HttpCommands, FtpReceiveWritesUtf8TextAsAnsiLinesDecodedOnce)
{
    WebPeer web;
    const QByteArray czech =
        "P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1 \xC5\xBE\x6C\x75\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
    const QByteArray ansi = "P\xF8\xED\x6C\x69\x9A \x9E\x6C\x75\x9Dou\xE8k\xFD k\xF9\xF2";
    const struct
    {
        const char *what;
        QByteArray body;
        QByteArray written; // "(missing)" for no file
    } cases[] = {
        {"no mark", czech + "\nradek 2", ansi + "\r\nradek 2\r\n"},
        {"a UTF-8 mark", "\xEF\xBB\xBF" + czech + "\r\n", ansi + "\r\n"},
        {"a UTF-16 mark", utf16le(QString::fromUtf8(czech + "\r\n")), ansi + "\r\n"},
        {"an empty line", "\r\n", "\r\n"},
        {"an empty body", "", "(missing)"},
        {"a mark alone", "\xEF\xBB\xBF", "(missing)"},
        {"a character beyond the code page", "\xE2\x82\xAC\xE2\x98\x83", "\x80?\r\n"},
    };
    int i = 0;
    for (const auto &c : cases) {
        // The folder and the served file name share the number, because i is incremented only when
        // the name is built.
        useCaseFolder(i);
        const QString name = QStringLiteral("t%1.txt").arg(i++);
        web.put(name, c.body);
        get(web.url(QStringLiteral("/files/") + name), "OUT.TXT", true);
        // "(missing)" stands for no file at all, so an absent file and an empty file stay
        // distinct.
        EXPECT_EQ(exists("OUT.TXT") ? read("OUT.TXT") : QByteArray("(missing)"), c.written) << c.what;
    }
}

// An empty text body must not replace an existing file either.
TEST_F(HttpCommands, AnEmptyTextBodyKeepsTheOldFile)
{
    WebPeer web;
    web.put(QStringLiteral("empty.txt"), "");
    write("OUT.TXT", "old");
    get(web.url(QStringLiteral("/files/empty.txt")), "OUT.TXT", true);
    EXPECT_EQ(read("OUT.TXT"), QByteArray("old"));
}

TEST_F(HttpCommands, ADownloadGoesThroughTheNamedProxy)
{
    if (!TinyproxyPeer::available())
        TESSVAR_SKIP_FOR_MISSING("tinyproxy");
    WebPeer web;
    web.put(QStringLiteral("p.bin"), "through the proxy");
    TinyproxyPeer proxy;
    ASSERT_TRUE(proxy.start());
    // PROXYHOST and PROXYPORT send the download through the proxy.
    FTPFileReceive64(request({QStringLiteral("HTTP=") + web.url(QStringLiteral("/files/p.bin")),
                              QStringLiteral("FILE=P.BIN"), QStringLiteral("PROXYHOST=127.0.0.1"),
                              QStringLiteral("PROXYPORT=%1").arg(proxy.port())}),
                     requestDir(), false);
    EXPECT_EQ(read("P.BIN"), QByteArray("through the proxy"));
    QFile log(proxy.log());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The proxy's log must show the path, so the request really went through the proxy.
    EXPECT_TRUE(log.readAll().contains("/files/p.bin")) << "the proxy carried the request";
    const QList<QJsonObject> carried = web.requests();
    ASSERT_EQ(carried.size(), 1);
    // Exactly one request reached the server, and it carries the Via header the proxy adds.
    EXPECT_TRUE(carried[0][QStringLiteral("headers")].toObject().contains(QStringLiteral("via")));
}

// The certificate of the first server is trusted through the file named by SSL_CERT_FILE. The
// second server's certificate comes from another authority, so its download writes nothing and
// shows nothing.
TEST_F(HttpCommands, HttpsIsTrustedThroughTheSystemStoreOnly)
{
    if (!NginxPeer::available())
        TESSVAR_SKIP_FOR_MISSING("nginx");
    TestDir certs;
    TestCa trusted(certs.path(), QStringLiteral("trusted"));
    TestCa stranger(certs.path(), QStringLiteral("stranger"));
    TestDir site;
    const QByteArray data = randomBytes(50000, 3);
    site.write(QStringLiteral("s.bin"), data);
    // Set before load, so the command uses this authority file as its trust store.
    qputenv("SSL_CERT_FILE", trusted.caFile.toLocal8Bit());
    platform::environment::load();
    NginxPeer good;
    ASSERT_TRUE(good.start(site.path(), trusted.certFile, trusted.keyFile));
    get(good.url(QStringLiteral("/s.bin")), "S.BIN");
    EXPECT_EQ(read("S.BIN"), data);
    NginxPeer bad;
    ASSERT_TRUE(bad.start(site.path(), stranger.certFile, stranger.keyFile));
    get(bad.url(QStringLiteral("/s.bin")), "T.BIN");
    EXPECT_FALSE(exists("T.BIN"));
    EXPECT_EQ(seen().shown, 0);
}

// The percent escapes in PARAMS are sent unchanged. The single non-ASCII character goes out as one
// byte of code page 1250, not as UTF-8.
TEST_F(HttpCommands, HttpPostSendsTheAnsiBytesOfParamsAsFormData)
{
    WebPeer web;
    HTTPPost64(request({QStringLiteral("WWW=") + web.url(QStringLiteral("/form")),
                        QStringLiteral("PARAMS=jmeno=Ji%C5%99%C3%AD&mesto=Plze\u0148")}));
    // Without PARAMS, nothing is sent.
    HTTPPost64(request({QStringLiteral("WWW=") + web.url(QStringLiteral("/none"))}));
    // Without WWW, the first line is taken as the address by position. That address is refused,
    // and one message is shown.
    HTTPPost64(request({QStringLiteral("PARAMS=a=1")}));
    const QList<QJsonObject> posted = web.requests();
    ASSERT_EQ(posted.size(), 1) << "nothing is sent without WWW or PARAMS";
    EXPECT_EQ(posted[0][QStringLiteral("method")].toString(), QStringLiteral("POST"));
    EXPECT_EQ(posted[0][QStringLiteral("path")].toString(), QStringLiteral("/form"));
    EXPECT_EQ(posted[0][QStringLiteral("headers")].toObject()[QStringLiteral("content-type")].toString(),
              QStringLiteral("application/x-www-form-urlencoded"));
    // The body is turned back into bytes through Latin-1, which maps each character to one byte,
    // so the raw bytes on the wire can be compared.
    EXPECT_EQ(posted[0][QStringLiteral("body")].toString().toLatin1(),
              QByteArray("jmeno=Ji%C5%99%C3%AD&mesto=Plze\xF2"));
    // Without WWW the first line stands for it by its position: "PARAMS=a=1" is no address.
    EXPECT_EQ(seen().shown, 1);
    EXPECT_TRUE(seen().message.contains(QStringLiteral("Adresu [PARAMS=a=1] nelze použít")))
        << seen().message.toStdString();
}

// The request lines nginx logged, in order ("GET /a HTTP/1.1").
QStringList requestLines(const NginxPeer &Server)
{
    QFile log(Server.accessLog());
    QStringList lines;
    if (!log.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &entry : log.readAll().split('\n')) {
        const qsizetype open = entry.indexOf('"');
        const qsizetype close = entry.indexOf('"', open + 1);
        // Lines without a pair of quotes, such as the empty piece after the final newline, are
        // skipped.
        if (open >= 0 && close > open)
            lines.append(QString::fromLatin1(entry.mid(open + 1, close - open - 1)));
    }
    return lines;
}

// Every address goes out one way: its UTF-8 percent-encoded in path and query alike, a blank as
// %20, what is already percent-encoded as it stands.
TEST_F(HttpCommands, AddressesArePercentEncodedInPathAndQueryAlike)
{
    if (!NginxPeer::available())
        TESSVAR_SKIP_FOR_MISSING("nginx");
    TestDir site;
    // A folder with a blank in its name and a file with non-ASCII letters, so the path needs
    // escaping.
    site.write(QStringLiteral("a b/\u010D\u0159.txt"), "obsah");
    NginxPeer server;
    ASSERT_TRUE(server.start(site.path()));
    // The server's address with an empty path; each case appends its own path.
    const QString base = server.url(QString());
    // FTPGET shows that a blank becomes %20, that a lone % becomes %25, and that an existing
    // %C4%8D is kept. FTPRECEIVE shows that lower-case escapes are kept as written and that
    // quotes, angle brackets and similar characters are escaped. HTTPPOST shows that the fragment
    // after # is never sent.
    const struct
    {
        const char *command;
        const char16_t *address;
        const char *sent;
    } cases[] = {
        {"FTPGET", u"/a b/\u010D\u0159.txt?q=\u010D \u0159&x=%C4%8D&p=100%",
         "GET /a%20b/%C4%8D%C5%99.txt?q=%C4%8D%20%C5%99&x=%C4%8D&p=100%25 HTTP/1.1"},
        {"FTPRECEIVE", u"/a%20b/%c4%8d\u0159.txt?\"<x>\\^`{|}",
         "GET /a%20b/%c4%8d%C5%99.txt?%22%3Cx%3E%5C%5E%60%7B%7C%7D HTTP/1.1"},
        {"HTTPPOST", u"/a b/\u010D\u0159.txt?q=\u010D \u0159#kotva",
         "POST /a%20b/%C4%8D%C5%99.txt?q=%C4%8D%20%C5%99 HTTP/1.1"},
    };
    for (const auto &c : cases) {
        const QString address = base + QString::fromUtf16(c.address);
        const QString command = QString::fromLatin1(c.command);
        if (command == QLatin1String("HTTPPOST"))
            HTTPPost64(request({QStringLiteral("WWW=") + address, QStringLiteral("PARAMS=a=1")}));
        else
            get(address, "OUT.TXT", command == QLatin1String("FTPRECEIVE"));
        // Each case sends one request, so the last logged line belongs to this case.
        const QStringList sent = requestLines(server);
        ASSERT_FALSE(sent.isEmpty()) << c.command;
        EXPECT_EQ(sent.last(), QString::fromLatin1(c.sent)) << c.command;
        if (command != QLatin1String("HTTPPOST")) {
            // FTPGET stores the raw bytes. FTPRECEIVE, in text mode, ends the line with CR LF.
            EXPECT_EQ(read("OUT.TXT"), QByteArray(command == QLatin1String("FTPGET") ? "obsah" : "obsah\r\n"))
                << c.command;
            // Removed, so the next case's read cannot see this case's file.
            QFile::remove(path("OUT.TXT"));
        }
    }
    EXPECT_EQ(seen().shown, 0);
}

// An address that cannot be requested at all is reported with the command's error, and nothing
// is written or sent.
TEST_F(HttpCommands, ARefusedAddressGetsTheCommandsError)
{
    if (!NginxPeer::available())
        TESSVAR_SKIP_FOR_MISSING("nginx");
    TestDir site;
    NginxPeer server;
    ASSERT_TRUE(server.start(site.path()));
    const QString port = QString::number(server.port());
    // A blank in the host, an empty host, an unsupported scheme and a port above 65535.
    const QString addresses[] = {
        QStringLiteral("http://127.0.0.1 x:") + port + QStringLiteral("/a"),
        QStringLiteral("http://:") + port + QStringLiteral("/a"),
        QStringLiteral("gopher://127.0.0.1:") + port + QStringLiteral("/a"),
        QStringLiteral("http://127.0.0.1:99999/a"),
    };
    write("OUT.TXT", "old");
    int shown = 0;
    for (const QString &address : addresses) {
        // Both routines are tried with every address, so the count of shown messages rises by one
        // per call, eight in all.
        for (const char *routine : {"FTPFileReceive", "HTTPPost"}) {
            if (routine == std::string("HTTPPost"))
                HTTPPost64(request({QStringLiteral("WWW=") + address, QStringLiteral("PARAMS=a=1")}));
            else
                get(address, "OUT.TXT");
            EXPECT_EQ(seen().shown, ++shown) << address.toStdString() << " " << routine;
            // The message names both the routine and the address it refused.
            EXPECT_TRUE(seen().message.contains(QStringLiteral("Chyba ve funkci: ") + QLatin1String(routine)))
                << seen().message.toStdString();
            EXPECT_TRUE(seen().message.contains(address)) << seen().message.toStdString();
        }
    }
    EXPECT_EQ(read("OUT.TXT"), QByteArray("old"));
    // None of the refused addresses reached the server.
    EXPECT_EQ(requestLines(server), QStringList());
}

class FtpSend : public HttpCommands
{
protected:
    int send(const FtpPeer &Peer, const QString &Password, const QString &Source, const QString &Target)
    {
        return FTPFileSend(QStringLiteral("127.0.0.1"), QString::number(Peer.peer.port()),
                           QStringLiteral("zavex"), Password, Source, Target);
    }
};

TEST_F(FtpSend, LogsInUnderTlsWheneverTheServerOffersIt)
{
    TestDir certs;
    TestCa ca(certs.path());
    qputenv("SSL_CERT_FILE", ca.caFile.toLocal8Bit());
    platform::environment::load();
    FtpPeer ftp(ca.certFile, ca.keyFile, true);
    const QByteArray data = randomBytes(200000, 11);
    const QString source = write("SRC.BIN", data);
    // The target names a folder that does not exist, and the command does not change folder, so
    // the upload fails.
    EXPECT_EQ(send(ftp, QStringLiteral("tajne"), source, QStringLiteral("dir x/ulo\u017Eeno;1.bin")), -1)
        << "no change of folder: a name with a folder that does not exist fails";
    // The blank and the semicolon are kept in the stored name.
    EXPECT_EQ(send(ftp, QStringLiteral("tajne"), source, QStringLiteral("ulozeno 1;a.bin")), 1);
    EXPECT_EQ(ftp.root.read(QStringLiteral("ulozeno 1;a.bin")), data);
    const QList<QJsonObject> events = ftp.events();
    ASSERT_FALSE(events.isEmpty());
    // Every login event the server recorded must have happened under TLS.
    for (const QJsonObject &e : events) {
        if (e[QStringLiteral("event")].toString() == QStringLiteral("login")) {
            EXPECT_TRUE(e[QStringLiteral("tls")].toBool()) << "the password went over TLS";
        }
    }
}

// The server here has no certificate, yet the upload still succeeds.
TEST_F(FtpSend, APlainServerStillGetsTheFileAndAWrongPasswordGivesZero)
{
    FtpPeer ftp;
    const QString source = write("SRC.TXT", "plain upload\r\n");
    // A leading slash stores the file at the server's root.
    EXPECT_EQ(send(ftp, QStringLiteral("tajne"), source, QStringLiteral("/plain.txt")), 1);
    EXPECT_EQ(ftp.root.read(QStringLiteral("plain.txt")), QByteArray("plain upload\r\n"));
    // A wrong password gives 0 and stores nothing.
    EXPECT_EQ(send(ftp, QStringLiteral("spatne"), source, QStringLiteral("x.txt")), 0);
    EXPECT_FALSE(ftp.root.exists(QStringLiteral("x.txt")));
    // A missing local source gives -1 before anything is stored.
    EXPECT_EQ(send(ftp, QStringLiteral("tajne"), path("MISSING.TXT"), QStringLiteral("m.txt")), -1);
    EXPECT_FALSE(ftp.root.exists(QStringLiteral("m.txt")));
    EXPECT_TRUE(boxes_.isEmpty());
}

// The remote name goes out in the code page of the requests, byte for byte as Zavex wrote it,
// and vsftpd keeps it so.
TEST_F(FtpSend, ARemoteNameArrivesInTheBytesOfTheCodePage)
{
    if (!VsftpdPeer::available())
        TESSVAR_SKIP_FOR_MISSING("vsftpd, and root to run it");
    VsftpdPeer server;
    ASSERT_TRUE(server.start());
    const QString source = write("SRC.BIN", "data");
    const struct
    {
        const char *codePage;
        const char16_t *target;
        const char *stored; // the name's bytes in the folder "up"
    } cases[] = {
        {"1250", u"up/\u0161\u0159\u017E\u0160.bin", "\x9A\xF8\x9E\x8A.bin"},
        {"852", u"up/\u0161\u0159\u017E\u0160.bin", "\xE7\xFD\xA7\xE6.bin"},
        {"1250", u"/up/a b;c%41#.bin", "a b;c%41#.bin"},
    };
    for (const auto &c : cases) {
        // Each case switches the code page and reloads the environment before sending.
        qputenv("TESSVAR_ANSI_CODEPAGE", c.codePage);
        platform::environment::load();
        EXPECT_EQ(FTPFileSend(QStringLiteral("127.0.0.1"), QString::number(server.port()),
                              QStringLiteral("anonymous"), QStringLiteral("x"), source,
                              QString::fromUtf16(c.target)),
                  1)
            << c.stored;
        // The path is built from the raw bytes, so the check looks for exactly those bytes with no
        // re-encoding of the name.
        const std::string stored = QString(server.root() + QStringLiteral("/up/")).toStdString() + c.stored;
        EXPECT_TRUE(std::filesystem::is_regular_file(stored)) << c.stored;
    }
}

// The server's certificate comes from an untrusted authority. The command gives -1, and the server
// records no login, so the password was never sent.
TEST_F(FtpSend, AServerWhoseCertificateFailsGetsNoPasswordAndNoFile)
{
    TestDir certs;
    TestCa trusted(certs.path(), QStringLiteral("trusted"));
    TestCa stranger(certs.path(), QStringLiteral("stranger"));
    qputenv("SSL_CERT_FILE", trusted.caFile.toLocal8Bit());
    platform::environment::load();
    FtpPeer ftp(stranger.certFile, stranger.keyFile);
    const QString source = write("SRC.TXT", "secret");
    EXPECT_EQ(send(ftp, QStringLiteral("tajne"), source, QStringLiteral("s.txt")), -1);
    EXPECT_FALSE(ftp.root.exists(QStringLiteral("s.txt")));
    for (const QJsonObject &e : ftp.events())
        EXPECT_NE(e[QStringLiteral("event")].toString(), QStringLiteral("login"));
}

} // namespace
