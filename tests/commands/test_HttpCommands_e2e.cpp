// The HTTP and FTP commands through the built program: a download, an upload by position with the
// password by name, and a large download stopped in the real progress window on a private X
// server, its stop button pressed with xdotool and the question answered through the hook.
#include "commandhost.h"
#include "httppeers.h"
#include "longruns.h"

#include <QJsonObject>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The program's environment: these entries, and no proxy for the local peers.
QStringList env(QStringList Extra = {})
{
    return Extra << QStringLiteral("no_proxy=127.0.0.1") << QStringLiteral("NO_PROXY=127.0.0.1");
}

class HttpRequests : public CommandHost
{
};

TEST_F(HttpRequests, FtpGetAndFtpSendCarryTheFilesBothWays)
{
    serve(env());
    WebPeer web;
    web.put(QStringLiteral("cenik.txt"), "Cen\xC3\xADk\n");
    run(QStringLiteral("GET.PAR"),
        "COMMAND=FTPGET\r\nHTTP=" + web.url(QStringLiteral("/files/cenik.txt")).toUtf8() +
            "\r\nFILE=CENIK.TXT\r\n");
    EXPECT_EQ(bytesOf(req(QStringLiteral("CENIK.TXT"))), QByteArray("Cen\xC3\xADk\n"));
    run(QStringLiteral("RCV.PAR"), "COMMAND=FTPRECEIVE\r\n" +
                                       web.url(QStringLiteral("/files/cenik.txt")).toUtf8() +
                                       "\r\nCENIK1250.TXT\r\n");
    EXPECT_EQ(bytesOf(req(QStringLiteral("CENIK1250.TXT"))), QByteArray("Cen\xEDk\r\n"));

    FtpPeer ftp;
    writeFile(req(QStringLiteral("DAVKA.TXT")), "davka 1\r\n");
    run(QStringLiteral("SEND.PAR"), "COMMAND=FTPSEND\r\n127.0.0.1\r\n" + QByteArray::number(ftp.peer.port()) +
                                        "\r\nzavex\r\nDAVKA.TXT\r\n/prijato.txt\r\nPASSWORD=tajne\r\n");
    EXPECT_EQ(ftp.root.read(QStringLiteral("prijato.txt")), QByteArray("davka 1\r\n"));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

// What Zavex wrote arrives: the remote name in the bytes of the request's code page at vsftpd, an
// address with blanks and Czech letters percent-encoded at nginx.
TEST_F(HttpRequests, CzechNamesReachTheServersAsZavexWroteThem)
{
    if (!VsftpdPeer::available() || !NginxPeer::available())
        TESSVAR_SKIP_FOR_MISSING("vsftpd, nginx, and root to run vsftpd");
    serve(env());
    VsftpdPeer ftp;
    ASSERT_TRUE(ftp.start());
    writeFile(req(QStringLiteral("DAVKA.TXT")), "davka 1\r\n");
    run(QStringLiteral("SEND.PAR"),
        "COMMAND=FTPSEND\r\nFTPHOST=127.0.0.1\r\nFTPPORT=" + QByteArray::number(ftp.port()) +
            "\r\nUSERNAME=anonymous\r\nPASSWORD=x\r\nSOURCEFILE=DAVKA.TXT\r\n"
            "TARGETFILE=up/\x9A\xF8\x9E\x8A.bin\r\n");
    // The name is no UTF-8, so it is opened by its bytes.
    std::ifstream stored(QFile::encodeName(ftp.root()).toStdString() + "/up/\x9A\xF8\x9E\x8A.bin",
                         std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "davka 1\r\n");

    TestDir site;
    site.write(QStringLiteral("ceník 2026/\u010D\u0159.txt"), "obsah\n");
    NginxPeer web;
    ASSERT_TRUE(web.start(site.path()));
    run(QStringLiteral("GET.PAR"), "COMMAND=FTPGET\r\nHTTP=" + web.url(QString()).toUtf8() +
                                       "/cen\xEDk 2026/\xE8\xF8.txt?m\xEDsto=\xE8\xF8 x\r\nFILE=CR.TXT\r\n");
    EXPECT_EQ(bytesOf(req(QStringLiteral("CR.TXT"))), QByteArray("obsah\n"));
    QFile log(web.accessLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(
        "\"GET /cen%C3%ADk%202026/%C4%8D%C5%99.txt?m%C3%ADsto=%C4%8D%C5%99%20x HTTP/1.1\""));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

class StopButton : public X11CommandHost
{
};

TEST_F(StopButton, AStoppedDownloadLeavesTheFileAsItWas)
{
    serve(env({QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TESSVAR_MSGBOX_ANSWER=1")}));
    WebPeer web;
    writeFile(req(QStringLiteral("VELKY.BIN")), "old");
    t_.put(QStringLiteral("SLOW.PAR"), SlowDownloadRequest(web, QStringLiteral("VELKY.BIN")));

    const QString window = xdo::findWindow(QStringLiteral("^ZAVEX$"));
    ASSERT_FALSE(window.isEmpty()) << "the progress window shows";
    // The centre of the stop button in the window's client area.
    ASSERT_TRUE(xdo::click(window, QPoint(196, 79)));
    ASSERT_TRUE(t_.waitGone(QStringLiteral("SLOW.PAR")));
    EXPECT_EQ(bytesOf(req(QStringLiteral("VELKY.BIN"))), QByteArray("old"));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")),
              QStringList{QStringLiteral("ZAVEX\t289\tOpravdu přerušit?")});
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

// An answer that announces no size and never ends: the window shows all the same (with the bytes
// received in place of the time left), and its stop ends the request.
TEST_F(StopButton, AnEndlessDownloadWithoutASizeCanBeStopped)
{
    serve(env({QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TESSVAR_MSGBOX_ANSWER=1")}));
    WebPeer web;
    writeFile(req(QStringLiteral("NEKONECNY.BIN")), "old");
    t_.put(QStringLiteral("ENDLESS.PAR"),
           "COMMAND=FTPGET\r\nHTTP=" + web.url(QStringLiteral("/endless")).toUtf8() +
               "\r\nFILE=NEKONECNY.BIN\r\n");
    const QString window = xdo::findWindow(QStringLiteral("^ZAVEX$"));
    ASSERT_FALSE(window.isEmpty()) << "the progress window shows";
    ASSERT_TRUE(xdo::click(window, QPoint(196, 79)));
    ASSERT_TRUE(t_.waitGone(QStringLiteral("ENDLESS.PAR")));
    EXPECT_EQ(bytesOf(req(QStringLiteral("NEKONECNY.BIN"))), QByteArray("old"));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")),
              QStringList{QStringLiteral("ZAVEX\t289\tOpravdu přerušit?")});
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

} // namespace
