// The transfers and the SOAP client on the event loop: their time limits (made short here) end a
// transfer on which nothing or too little moves, the thread's events run while a transfer waits,
// and the program's end request stops a transfer or a call at once, or lets it send nothing.
#include "net/soapclient.h"
#include "net/transfer.h"

#include "platform/eventloop.h"
#include "support/pythonpeer.h"
#include "support/testdir.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace net;

namespace {

// Starts a Python peer that serves files from root and writes one record per request it gets to
// record.jsonl in the peer's own directory, so a test can count how many requests ever reached the
// server.
class WebServer
{
public:
    WebServer()
    {
        peer.start(QStringLiteral("web peer"), QStringLiteral("web_peer.py"),
                   {QStringLiteral("--root"), root.path(), QStringLiteral("--record"),
                    peer.filePath(QStringLiteral("record.jsonl"))});
    }
    [[nodiscard]] QString url(const char *Path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(peer.port()).arg(QLatin1String(Path));
    }
    // One record per received request, so the count stays the same when a call sends nothing.
    [[nodiscard]] qsizetype requests() const { return peer.records(QStringLiteral("record.jsonl")).size(); }

    // Declared before peer, so root is built first and is destroyed after the peer, in reverse
    // order of declaration.
    TestDir root;
    PythonPeer peer;
};

// Raises End after Ms of the event loop, and counts the turns of a 50 ms timer meanwhile.
struct EndLater
{
    // The ticker runs only while something spins the thread's events, so ticks shows whether the
    // transfer under test kept the event loop turning; over 500 ms it could reach about 10.
    explicit EndLater(int Ms)
    {
        ticker.setInterval(50);
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start();
        // End is raised from a timer as well, so it fires only if the wait inside the transfer
        // keeps processing events.
        QTimer::singleShot(Ms, &end, [this] { end.raise(); });
    }
    platform::eventloop::EndRequest end;
    QTimer ticker;
    int ticks = 0;
};

// Each one returns true, so neither the body sink nor the progress callback ever ends the
// transfer; only the limits in options can.
const BodySink drop = [](const char *, qsizetype) { return true; };
const TransferProgress goOn = [](qint64, qint64) { return true; };

TEST(TransferLimits, EachLimitEndsATransferThatTakesLonger)
{
    WebServer web;
    struct Case
    {
        const char *name;
        const char *path;
        int stallMs;
        qint64 totalMs;
    };
    // /silent never sends a byte: the stall limit; /slow moves 80 KiB a second: the total limit.
    const Case cases[] = {{"stall", "/silent", 2000, 0}, {"total", "/slow", 0, 1500}};
    for (const Case &c : cases) {
        TransferOptions options;
        // Each case sets one limit and leaves the other at 0, so the larger of the two is the
        // limit under test.
        options.StallTimeoutMs = c.stallMs;
        options.TotalTimeoutMs = c.totalMs;
        QElapsedTimer clock;
        clock.start();
        const HttpAnswer answer = httpGet(web.url(c.path), drop, goOn, options);
        const qint64 took = clock.elapsed();
        EXPECT_FALSE(answer.complete()) << c.name;
        EXPECT_FALSE(answer.Stopped) << c.name;
        EXPECT_NE(answer.Error, TransportError::None) << c.name;
        // 100 ms of slack below the limit and 5 s above it: the stall case must take between 1900
        // and 7000 ms.
        EXPECT_GE(took, std::max<qint64>(c.stallMs, c.totalMs) - 100) << c.name;
        EXPECT_LT(took, std::max<qint64>(c.stallMs, c.totalMs) + 5000) << c.name;
    }
}

TEST(TransferWait, EventsRunAndTheEndStopsAPostToASilentServerAtOnce)
{
    WebServer web;
    // End is raised after 500 ms, well before the 2000 ms bound checked below, so only End can
    // explain an early return.
    EndLater later(500);
    TransferOptions options;
    options.End = &later.end;
    QElapsedTimer clock;
    clock.start();
    const HttpAnswer answer =
        httpPost(web.url("/silent"), "a=1", "application/x-www-form-urlencoded", options);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(answer.Ended);
    EXPECT_TRUE(answer.Stopped);
    EXPECT_FALSE(answer.complete());
    // Five 50 ms turns mean at least 250 ms of timer events ran inside the post.
    EXPECT_GE(later.ticks, 5) << "the event loop ran while the transfer waited";
    // The first post did reach the peer before End cut it short.
    EXPECT_EQ(web.requests(), 1);

    // Raised already: nothing more goes out.
    const HttpAnswer after =
        httpPost(web.url("/silent"), "a=2", "application/x-www-form-urlencoded", options);
    EXPECT_TRUE(after.Ended);
    EXPECT_EQ(web.requests(), 1);
    FtpStoreRequest store;
    store.Host = QStringLiteral("127.0.0.1");
    store.Port = web.peer.port();
    store.SourceFile = web.root.write(QStringLiteral("a.txt"), "a");
    // Pointed at the web peer's port with End already raised: it fails, and the request count
    // below shows nothing new arrived there.
    EXPECT_EQ(ftpStore(store, options), FtpStoreResult::Failed);
    EXPECT_EQ(web.requests(), 1);
}

TEST(TransferWait, AProgressThatSaysStopEndsADownloadOnWhichNothingMoves)
{
    WebServer web;
    int calls = 0;
    // Counts its calls and always asks to stop, while /silent never sends a byte.
    const TransferProgress stop = [&calls](qint64, qint64) {
        ++calls;
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    // Called without options, so only the stop from progress is expected to end this within 5 s.
    const HttpAnswer answer = httpGet(web.url("/silent"), drop, stop);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(answer.Stopped);
    // Stopped comes from the progress callback, Ended only from an End request, so the two flags
    // tell the causes apart.
    EXPECT_FALSE(answer.Ended);
    EXPECT_GE(calls, 1);
}

TEST(TransferWait, ADownloadOfNoAnnouncedSizeReportsItsBytesWithoutATotal)
{
    WebServer web;
    qint64 lastTotal = 0, lastReceived = 0;
    const TransferProgress upTo = [&](qint64 Received, qint64 Total) {
        lastTotal = Total;
        lastReceived = Received;
        // Goes on until 8 << 20 = 8388608 bytes have arrived, then stops an otherwise endless
        // body.
        return Received < (qint64(8) << 20);
    };
    const HttpAnswer answer = httpGet(web.url("/endless"), drop, upTo);
    EXPECT_TRUE(answer.Stopped);
    // With no announced size, the total passed to progress is -1.
    EXPECT_EQ(lastTotal, -1);
    EXPECT_GE(lastReceived, qint64(8) << 20);
}

TEST(SoapWait, TheEndCutsACallShortAndLetsNoLaterCallSend)
{
    WebServer web;
    EndLater later(500);
    SoapOptions options;
    options.AllowPlainHttp = true;
    // A 60 s read limit cannot fire within the 2 s bound, so End alone must cut the call short.
    options.ReadTimeoutMs = 60000;
    options.End = &later.end;
    SoapClient client(options);
    QElapsedTimer clock;
    clock.start();
    const SoapResult result = client.post(web.url("/silent"), "urn:a", "<x/>");
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(result.Error, TransportError::Other);
    EXPECT_FALSE(result.CurlText.isEmpty());
    EXPECT_GE(later.ticks, 5);
    // The same client after End: it fails as well, and the peer still counts only the first
    // request.
    const SoapResult after = client.post(web.url("/silent"), "urn:a", "<x/>");
    EXPECT_EQ(after.Error, TransportError::Other);
    EXPECT_EQ(web.requests(), 1);
}

TEST(SoapWait, TheReadTimeOutEndsACallOnWhichNothingMoves)
{
    WebServer web;
    SoapOptions options;
    options.AllowPlainHttp = true;
    // Nothing arrives on /silent, so the call must end on this 1500 ms limit: after at least 1400
    // ms and before 5 s.
    options.ReadTimeoutMs = 1500;
    SoapClient client(options);
    QElapsedTimer clock;
    clock.start();
    const SoapResult result = client.post(web.url("/silent"), "urn:a", "<x/>");
    EXPECT_EQ(result.Error, TransportError::TimeoutAfterHandshake);
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_LT(clock.elapsed(), 5000);
}

} // namespace
