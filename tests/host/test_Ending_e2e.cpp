// Ending an instance while a request is in hand, through the built program: -Q and SIGTERM end it
// within seconds during a transfer that waits on a silent server and during a register call; the
// requests queued after the one in hand stay in the folder; a chooser or a message box that waits
// on a person is answered as Cancel or its escape.
#include "commands/commandhost.h"
#include "commands/httppeers.h"
#include "commands/longruns.h"
#include "eet/gui/certchooser.h"
#include "support/registerservices.h"

#include <QElapsedTimer>

#include <csignal>

namespace {

enum class EndBy { Switch, Signal };

const char *nameOf(EndBy How)
{
    return How == EndBy::Switch ? "-Q" : "SIGTERM";
}

// Asks the instance P of T's work folder to end as How says; the milliseconds until it ended (-1:
// it did not end within 20 s).
qint64 endInstance(TessvarProcess &T, QProcess *P, EndBy How)
{
    QElapsedTimer clock;
    clock.start();
    if (How == EndBy::Switch)
        (void)T.start({QStringLiteral("-Q"), QStringLiteral("-P") + T.work()});
    else
        ::kill(static_cast<pid_t>(P->processId()), SIGTERM);
    return P->waitForFinished(20000) ? clock.elapsed() : -1;
}

// A clean end: exit code 0, not killed.
void expectCleanExit(QProcess *P)
{
    EXPECT_EQ(P->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(P->exitCode(), 0);
}

class Ending : public CommandHost
{
protected:
    // Starts the instance with these environment entries (no proxy for the local peers).
    QProcess *startServing(QStringList Env = {})
    {
        Env << QStringLiteral("no_proxy=127.0.0.1") << QStringLiteral("NO_PROXY=127.0.0.1");
        QProcess *p = t_.start({QStringLiteral("-P") + t_.work()}, Env);
        t_.waitUntilServing(p);
        return p;
    }
    qint64 end(QProcess *P, EndBy How) { return endInstance(t_, P, How); }
};

TEST_F(Ending, APostToASilentServerEndsWithinTwoSeconds)
{
    for (const EndBy how : {EndBy::Switch, EndBy::Signal}) {
        SCOPED_TRACE(nameOf(how));
        WebPeer web;
        QProcess *p = startServing();
        t_.put(QStringLiteral("POST.PAR"),
               "COMMAND=HTTPPOST\r\nWWW=" + web.url(QStringLiteral("/silent")).toUtf8() +
                   "\r\nPARAMS=a=1\r\n");
        ASSERT_TRUE(TessvarProcess::waitFor([&] { return web.requests().size() == 1; }))
            << "the post went out";
        const qint64 took = end(p, how);
        EXPECT_GE(took, 0);
        EXPECT_LT(took, 2000);
        expectCleanExit(p);
        EXPECT_FALSE(QFileInfo::exists(t_.request(QStringLiteral("POST.PAR"))))
            << "the request ends as a failed post ends";
    }
}

TEST_F(Ending, ARegisterCallToASilentServiceEndsWithinTwoSeconds)
{
    RegisterServices services;
    for (const EndBy how : {EndBy::Switch, EndBy::Signal}) {
        SCOPED_TRACE(nameOf(how));
        // A script of its own for each round starts the queue again.
        services.script(QByteArray(R"({"queue": {"vies": [{"delay": 60}]}, "round": ")") + nameOf(how) +
                        "\"}");
        QProcess *p = startServing(services.environment());
        writeFile(req(QStringLiteral("PARTNERI.TXT")), "DE123456789\x07"
                                                       "Firma\r\n");
        t_.put(QStringLiteral("VAT.PAR"), "COMMAND=CHECKVAT\r\nPARTNERI.TXT\r\n");
        // The service holds the call: the request stays while the call waits.
        QThread::msleep(1500);
        ASSERT_TRUE(QFileInfo::exists(t_.request(QStringLiteral("VAT.PAR"))));
        const qint64 took = end(p, how);
        EXPECT_GE(took, 0);
        EXPECT_LT(took, 2000);
        expectCleanExit(p);
        // As a failed call ends: the line marked with the failure's verdict.
        EXPECT_TRUE(bytesOf(req(QStringLiteral("PARTNERI.TXT")))
                        .startsWith("DE123456789\x07"
                                    "Firma\x07#RESULT:"))
            << bytesOf(req(QStringLiteral("PARTNERI.TXT"))).toStdString();
    }
}

TEST_F(Ending, TheRequestsAfterTheOneInHandStayInTheFolder)
{
    WebPeer web;
    QProcess *p = startServing();
    writeFile(req(QStringLiteral("IN.BIN")), "abc");
    t_.put(QStringLiteral("A1.PAR"), SlowDownloadRequest(web, QStringLiteral("A1.BIN")));
    ASSERT_TRUE(TessvarProcess::waitFor([&] { return web.requests().size() == 1; }));
    t_.put(QStringLiteral("A2.PAR"), SlowDownloadRequest(web, QStringLiteral("A2.BIN")));
    t_.put(QStringLiteral("A3.PAR"), SlowDownloadRequest(web, QStringLiteral("A3.BIN")));
    t_.put(QStringLiteral("A4.PAR"), "COMMAND=MD5\r\nIN.BIN\r\nMD5.TXT\r\n");
    QThread::msleep(300); // the watch has seen them
    const qint64 took = end(p, EndBy::Signal);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 2000);
    expectCleanExit(p);
    EXPECT_EQ(web.requests().size(), 1);
    for (const char *name : {"A2.PAR", "A3.PAR", "A4.PAR"})
        EXPECT_TRUE(QFileInfo::exists(t_.request(QLatin1String(name)))) << name;
    for (const char *name : {"A1.BIN", "A2.BIN", "MD5.TXT"})
        EXPECT_FALSE(QFileInfo::exists(req(QLatin1String(name)))) << name << ": nothing half-written";
}

class EndingChoosers : public X11CommandHost
{
};

TEST_F(EndingChoosers, AChooserWaitingOnAPersonIsCancelledAndTheInstanceEnds)
{
    const TestDir certs;
    const QString database = certchooser::makeDatabase(certs);
    struct Case
    {
        const char *name;
        QByteArray request;
        const char *title;
        QByteArray result; // what Cancel leaves in RESULT
    };
    const Case cases[] = {
        {"GETDIR", "COMMAND=GETDIR\r\nDIR={R}\r\nRESULT={R}VYSL.TXT\r\nSlo\x9Eka\r\n", "Složka", "old"},
        {"GETFILE", "COMMAND=GETFILE\r\nFILE={R}\r\nRESULT={R}VYSL.TXT\r\nTITLE=Soubor\r\n", "Soubor", "old"},
        {"CERT", "COMMAND=CERT\r\nRESULT={R}VYSL.TXT\r\nTITLE=Podpis EET\r\n", "Podpis EET",
         "RESULT=CANCELED\r\n"},
        // A real message box (no hook answers it here).
        {"message box",
         "COMMAND=XMLROZVVYSL\r\nSOURCEFILE={R}NENI.XML\r\nTARGETFILE={R}VYSL.TXT\r\nTYP=B\r\n", "TESSVAR",
         "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(req(QStringLiteral("VYSL.TXT")), "old");
        QProcess *p =
            t_.start({QStringLiteral("-P") + t_.work()},
                     {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TESSVAR_NSSDB=") + database,
                      QStringLiteral("TESSVAR_MSGBOX_LOG")});
        t_.waitUntilServing(p);
        QByteArray request = c.request;
        request.replace("{R}", QByteArray(t_.requests().toUtf8() + '/'));
        t_.put(QStringLiteral("ASK.PAR"), request);
        ASSERT_FALSE(
            xdo::findWindow(QLatin1Char('^') + QString::fromUtf8(c.title) + QLatin1Char('$')).isEmpty())
            << "the chooser shows";
        const qint64 took = endInstance(t_, p, EndBy::Signal);
        EXPECT_GE(took, 0);
        EXPECT_LT(took, 2000);
        expectCleanExit(p);
        EXPECT_EQ(bytesOf(req(QStringLiteral("VYSL.TXT"))), c.result);
    }
}

// A packing run with its progress window stops as its stop button would, without the question.
TEST_F(EndingChoosers, AnArchiveRunStopsAsItsStopButtonDoes)
{
    QProcess *p = t_.start({QStringLiteral("-P") + t_.work()},
                           {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TMPDIR=") + t_.work()});
    t_.waitUntilServing(p);
    const QByteArray older("PK\x05\x06" + QByteArray(18, '\0')); // an empty archive
    writeFile(req(QStringLiteral("ZALOHA.ZIP")), older);
    // 16 GiB without disk blocks: far longer to pack than the test waits.
    ASSERT_NO_FATAL_FAILURE(PutLongZip(t_));
    ASSERT_FALSE(xdo::findWindow(QStringLiteral("^Archivace do: ")).isEmpty()) << "the progress window shows";
    const qint64 took = endInstance(t_, p, EndBy::Signal);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 2000);
    expectCleanExit(p);
    EXPECT_EQ(bytesOf(req(QStringLiteral("RESULT.TXT"))), QByteArray("RESULT=ERROR\r\n"));
    EXPECT_EQ(bytesOf(req(QStringLiteral("ZALOHA.ZIP"))), older);
    EXPECT_TRUE(
        QDir(t_.requests()).entryList({QStringLiteral("ZALOHA.ZIP.*")}, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary archive";
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList()) << "no question";
}

} // namespace
