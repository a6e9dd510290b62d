// The HTTP and FTP commands through the built program: a download, an upload by position with the
// password by name, and a large download stopped in the real progress window on a private X
// server, its stop button pressed with xdotool and the question answered through the hook.
#include "commandhost.h"
#include "httppeers.h"

#include <QJsonObject>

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

class StopButton : public X11CommandHost
{
};

TEST_F(StopButton, AStoppedDownloadLeavesTheFileAsItWas)
{
    serve(env({QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TESSVAR_MSGBOX_ANSWER=1")}));
    WebPeer web;
    writeFile(req(QStringLiteral("VELKY.BIN")), "old");
    t_.put(QStringLiteral("SLOW.PAR"),
           "COMMAND=FTPGET\r\nHTTP=" + web.url(QStringLiteral("/slow")).toUtf8() + "\r\nFILE=VELKY.BIN\r\n");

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
