// One payment attempt against a simulated terminal on a pseudo-terminal, byte by byte.
#include "payment/paymenttest.h"
#include "platform/environment.h"
#include "support/testdir.h"

#include <QLocale>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace paymenttest;
using Script = std::function<void(TerminalSimulator &)>;

// Fixture that runs one TPosTerminal against the simulator's pseudo-terminal and records each
// signal into the fields below, which the tests compare after `attempt` returns.
class PosTerminalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every attempt reaches the terminal side only through this device path, so the test stops
        // here rather than running attempts that could not connect.
        ASSERT_FALSE(sim_.device().isEmpty());
        // The accepted-payment test expects this value to be logged as the amount 123,45.
        pos_.SetCastkaVHal(12345);
        pos_.SetMena(QString());
        // The result file lives in the test's own folder, so `result()` can tell a written file
        // from one never created.
        pos_.SetResultFileName(resultFile());
        // Each message is stored with an `E:` or `I:` prefix so that a test checks level and text
        // in one comparison. The waiting-for-card text also sets `waitingForCard_`, which the
        // interruption script polls from the simulator's side.
        QObject::connect(&pos_, &TPosTerminal::Message, [this](const QString &text, bool error) {
            log_.append((error ? QStringLiteral("E: ") : QStringLiteral("I: ")) + text);
            if (text == QStringLiteral("Čekám na vložení karty a zadání PIN"))
                waitingForCard_ = true;
        });
        // Communication errors are kept apart from the log, so tests can tell a box-worthy error
        // from an ordinary error message.
        QObject::connect(&pos_, &TPosTerminal::CommunicationError,
                         [this](const QString &message) { boxes_.append(message); });
        QObject::connect(&pos_, &TPosTerminal::Paid, [this] { ++paid_; });
        // Any state other than `dstInProgress` counts as over, including `dstNone` after a cancel.
        QObject::connect(&pos_, &TPosTerminal::StateChanged,
                         [this](TPOSComState state) { attemptOver_ = state != dstInProgress; });
    }

    // Plays the terminal's side while the attempt runs; then every step must have been as expected.
    void attempt(const Script &script, int WatchdogMs = 15000)
    {
        QTimer watchdog; // an attempt that waits for a frame it dropped ends here instead of hanging
        watchdog.setSingleShot(true);
        // `Cancel` runs from the timer, that is, inside the event loop that `Run` keeps going, so
        // a stuck attempt ends with its own error instead of blocking the test run.
        QObject::connect(&watchdog, &QTimer::timeout, [this] { pos_.Cancel(); });
        watchdog.start(WatchdogMs);
        // `play` starts the terminal's script, `Run` drives the attempt until it ends, and `join`
        // waits for the script to finish, so `failures()` is read only after both sides are done.
        sim_.play(script);
        pos_.Run();
        sim_.join();
        EXPECT_TRUE(sim_.failures().isEmpty()) << sim_.failures().join(u'\n').toStdString();
    }
    // The attempt is interrupted as the user would, from the event loop it keeps alive.
    void interrupt()
    {
        // The call is queued so that `Cancel` runs on the terminal's event loop, as a user's click
        // would, and not on the simulator's thread that calls `interrupt`.
        QMetaObject::invokeMethod(
            &pos_, [this] { pos_.Cancel(); }, Qt::QueuedConnection);
    }

    [[nodiscard]] QString resultFile() const { return dir_.file(QStringLiteral("VYSL.TXT")); }
    [[nodiscard]] QByteArray result() const
    {
        // A missing file reads as "none", so a test states "nothing written" with the same byte
        // comparison it uses for contents.
        return dir_.exists(QStringLiteral("VYSL.TXT")) ? dir_.read(QStringLiteral("VYSL.TXT")) : "none";
    }

    TestDir dir_;
    TerminalSimulator sim_;
    // Members are built in declaration order, and `setting_` takes `sim_`, so `sim_` must come
    // first.
    Setting setting_{sim_};
    TPosTerminal pos_;
    QStringList log_;
    QStringList boxes_;
    int paid_ = 0;
    // Set from the main thread, read by the terminal's script.
    std::atomic<bool> waitingForCard_{false}; // the acknowledgement of the request has been read
    std::atomic<bool> attemptOver_{false};    // no attempt runs
};

} // namespace

// On the wire the terminal side must see the handshake, the request, and then ACK and DLE EOT only
// after the result frame. Each MES frame is logged with its `MES` prefix cut off.
TEST_F(PosTerminalTest, AcceptedPaymentShowsEveryStepAcknowledgesAndWritesTheResult)
{
    attempt([](TerminalSimulator &t) {
        untilCard(t);
        t.send(TerminalSimulator::frame("MESVlo\x9Ete kartu"));
        t.send(TerminalSimulator::frame("MESZadejte PIN"));
        t.send(TerminalSimulator::frame(RSC_OK));
        t.expect(ACK);
        t.expect(DLE_EOT);
    });
    EXPECT_EQ(sim_.received(), B1D + requestFrame() + ACK + DLE_EOT);
    EXPECT_EQ(log_, QStringList({QStringLiteral("I: Platba částky 123,45 Kč"),
                                 QStringLiteral("I: Zahajuji komunikaci s platebním terminálem na COM1"),
                                 QStringLiteral("I: Čekám na vložení karty a zadání PIN"),
                                 QStringLiteral("I: Vložte kartu"), QStringLiteral("I: Zadejte PIN"),
                                 QStringLiteral("I: Platba přijata")}));
    EXPECT_EQ(pos_.State(), dstSuccess);
    EXPECT_EQ(paid_, 1);
    // A successful result writes `RESULT=OK` followed by one `#KEY=value#` line per field of the
    // result frame, and ends with an empty line.
    EXPECT_EQ(
        result(),
        QByteArray("RESULT=OK\r\n#VYSLEDEK=00#\r\n#VYSLTXT=Platba p\xF8ijata#\r\n#TERMINAL=TERM0001#\r\n"
                   "#TYPKARTY=VISA#\r\n#AUTHCODE=A1B2C3#\r\n#DATUM=20261212#\r\n#CAS=171500#\r\n"
                   "#CISKARTY=4111********1111#\r\n\r\n"));
}

TEST_F(PosTerminalTest, RefusedPaymentIsAcknowledgedAndWrittenAsCancel)
{
    attempt([](TerminalSimulator &t) {
        untilCard(t);
        // A refusal is still a well-formed result, so it is acknowledged and closed like an
        // acceptance, but it ends in `dstError`, emits no `Paid` signal, and is written as
        // `CANCEL` with its code and text.
        t.send(TerminalSimulator::frame(RSC_REFUSED));
        t.expect(ACK + DLE_EOT);
    });
    EXPECT_EQ(log_.last(), QStringLiteral("E: Zamítnutá transakce"));
    EXPECT_EQ(pos_.State(), dstError);
    EXPECT_EQ(paid_, 0);
    EXPECT_EQ(result(),
              QByteArray("RESULT=CANCEL\r\n#VYSLEDEK=01#\r\n#VYSLTXT=Zam\xEDtnut\xE1 transakce#\r\n\r\n"));
}

TEST_F(PosTerminalTest, MessagesThatCannotBeUsedEndTheAttemptWithoutAcknowledgement)
{
    QByteArray badCheck = TerminalSimulator::frame(RSC_OK);
    // Flipping the lowest bit of the last byte spoils only the block check, so the framing stays
    // intact and only the check can reject the frame.
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    const struct
    {
        QByteArray sent;
        QString shown;
    } cases[] = {
        {badCheck, QStringLiteral("E: Neodpovídá kontrolní číslo u zprávy z platebního terminálu")},
        {"XYZ", QStringLiteral("E: Neočekávaná zpráva XYZ")},
        {TerminalSimulator::frame("ABC"), QStringLiteral("E: Neočekávaná zpráva ABC")},
    };
    for (const auto &c : cases) {
        log_.clear();
        attempt([&c](TerminalSimulator &t) {
            untilCard(t);
            t.send(c.sent);
            // Whatever reaches the terminal side within 200 ms becomes a failure, because it is
            // then expected to match a string that is never sent. This shows that no ACK follows
            // an unusable message.
            if (!t.quiet(200).isEmpty())
                t.expect("nothing more");
        });
        EXPECT_EQ(log_.last(), c.shown);
        EXPECT_EQ(pos_.State(), dstError);
        // Even a rejected message leaves a result file, but one with only the `CANCEL` line and no
        // fields.
        EXPECT_EQ(result(), QByteArray("RESULT=CANCEL\r\n\r\n"));
    }
}

TEST_F(PosTerminalTest, FramesWithoutBlockCheckOrWithoutEndAreTakenUnchecked)
{
    // The read timeout is set on the class, not on `pos_`. The handshake test later sets it back
    // to 4000 after using a short wait of its own.
    TPosTerminal::SetReadTimeout(400);
    attempt([](TerminalSimulator &t) {
        untilCard(t);
        t.send("\x02MESbez konce"); // the read's wait runs out before an ETX
        // The 1000 ms pause outlasts the 400 ms read wait, so the unfinished frame is taken (and
        // logged) before the next one starts.
        t.quiet(1000);
        t.send(QByteArray("\x02") + RSC_OK + "\x03"); // no block check
        t.expect(ACK + DLE_EOT);
    });
    EXPECT_TRUE(log_.contains(QStringLiteral("I: bez konce")));
    EXPECT_EQ(pos_.State(), dstSuccess);
}

TEST_F(PosTerminalTest, TheBlockCheckMayArriveAfterTheFramesEnd)
{
    TPosTerminal::SetPollInterval(10); // the line's own cycle: the check comes a few cycles late
    attempt([](TerminalSimulator &t) {
        untilCard(t);
        const QByteArray message = TerminalSimulator::frame("MESVlozte kartu");
        // Everything but the last byte is sent first; the 30 ms pause covers three of the 10 ms
        // poll cycles before the block check follows.
        t.send(message.chopped(1));
        t.quiet(30);
        t.send(message.right(1));
        t.send(TerminalSimulator::frame(RSC_OK));
        t.expect(ACK + DLE_EOT);
    });
    EXPECT_TRUE(log_.contains(QStringLiteral("I: Vlozte kartu")));
    EXPECT_EQ(pos_.State(), dstSuccess);
}

TEST_F(PosTerminalTest, FramesThatArriveTogetherAreAllRead)
{
    attempt([](TerminalSimulator &t) {
        untilCard(t);
        // All three frames go out in one write, so a single read holds them all, and each must
        // still be parsed and shown.
        t.send(TerminalSimulator::frame("MESVlozte kartu") + TerminalSimulator::frame("MESZadejte PIN") +
               TerminalSimulator::frame(RSC_OK));
        t.expect(ACK + DLE_EOT);
    });
    EXPECT_TRUE(log_.contains(QStringLiteral("I: Zadejte PIN")));
    EXPECT_EQ(pos_.State(), dstSuccess);
}

// A fast line delivers many frames in one read: each is taken without copying what follows it,
// so a hundred thousand messages and the result are through long before the watchdog
// interrupts (copying the rest on every frame took hours of processor time for as many).
TEST_F(PosTerminalTest, AFloodOfShortFramesIsWorkedThroughInTime)
{
    // The line's own cycle: a read waits 4 s for a frame's end, which a loaded machine keeps.
    TPosTerminal::SetPollInterval(10);
    constexpr int kMessages = 100000;
    attempt(
        [](TerminalSimulator &t) {
            untilCard(t);
            QByteArray flood;
            for (int i = 0; i < kMessages; ++i)
                flood += TerminalSimulator::frame("MES" + QByteArray::number(i));
            // The result frame comes last in the same write, so success proves that all 100000 MES
            // frames before it were parsed. Both the script's expect and the watchdog get 60 s
            // instead of the default 15 s.
            t.send(flood + TerminalSimulator::frame(RSC_OK));
            t.expect(ACK + DLE_EOT, 60000);
        },
        60000);
    EXPECT_EQ(pos_.State(), dstSuccess);
    EXPECT_EQ(log_.count(), kMessages + 4); // the amount, the port, the card, the messages, the result
    // The last flood frame is "MES99999", logged as "I: 99999".
    EXPECT_TRUE(log_.contains(QStringLiteral("I: %1").arg(kMessages - 1)));
    EXPECT_EQ(paid_, 1);
}

TEST_F(PosTerminalTest, HandshakeTakesOnlyEnqAloneAndGivesUpAfterThreeTries)
{
    // The file written beforehand must survive a failed handshake: an attempt that never reaches
    // the request writes nothing.
    dir_.write(QStringLiteral("VYSL.TXT"), "earlier");
    TPosTerminal::SetReadTimeout(400);
    attempt([](TerminalSimulator &t) {
        t.expect(B1D);
        // Each reply to a handshake byte other than a lone ENQ counts as no answer, so a further
        // handshake byte follows, up to three in all.
        t.send(ENQ + "x"); // ENQ with more is no answer
        t.expect(B1D);
        t.send("?");
        t.expect(B1D); // and the third stays unanswered until the read gives up
        if (!t.quiet(1500).isEmpty())
            t.expect("nothing more");
    });
    EXPECT_EQ(log_.last(), QStringLiteral("E: Platební terminál neodpovídá. Zřejmě není připojen."));
    EXPECT_EQ(result(), QByteArray("earlier"));

    // The longer timeout is restored so the second attempt's reads do not run out while the script
    // answers.
    TPosTerminal::SetReadTimeout(4000);
    log_.clear();
    attempt([](TerminalSimulator &t) {
        t.expect(B1D);
        t.send("?");
        // The second handshake try succeeds, and the request is then answered with NAK; the error
        // names the request and carries the reply that came back.
        untilRequest(t, NAK);
    });
    EXPECT_EQ(log_.last(), QStringLiteral("E: Nesprávná odpověď z platebního terminálu na zprávu RQV.\x15"));
    EXPECT_EQ(result(), QByteArray("earlier"));
}

TEST_F(PosTerminalTest, InterruptionAtEachStage)
{
    const struct
    {
        Script script;
        QString shown;
        QByteArray file;
    } stages[] = {
        {[this](TerminalSimulator &t) {
             t.expect(B1D);
             interrupt();
             // The two remaining handshake tries still go out after the interruption, and the
             // attempt ends with the not-connected error.
             t.expect(B1D + B1D);
         },
         QStringLiteral("E: Platební terminál neodpovídá. Zřejmě není připojen."), "none"},
        {[this](TerminalSimulator &t) {
             t.expect(B1D);
             t.send(ENQ);
             t.expect(requestFrame());
             // Interrupted after the request with no reply: the error names the request but
             // carries no reply.
             interrupt();
         },
         QStringLiteral("E: Nesprávná odpověď z platebního terminálu na zprávu RQV."), "none"},
        {[this](TerminalSimulator &t) {
             untilRequest(t, ACK);
             // Interrupted while it waits for the card; the frame comes after the interruption.
             t.waitUntil([this] { return waitingForCard_.load(); });
             interrupt();
             t.waitUntil([this] { return attemptOver_.load(); });
             t.send(TerminalSimulator::frame("MESVlozte kartu"));
         },
         QStringLiteral("I: Čekám na vložení karty a zadání PIN"), "RESULT=CANCEL\r\n\r\n"},
    };
    for (const auto &stage : stages) {
        log_.clear();
        waitingForCard_ = false;
        attemptOver_ = false;
        attempt(stage.script);
        EXPECT_FALSE(sim_.quiet(100).contains('\x06')) << "nothing is acknowledged after an interruption";
        EXPECT_EQ(log_.last(), stage.shown);
        EXPECT_EQ(result(), stage.file);
    }
    // After each interruption the terminal settles in `dstNone`, not `dstError`.
    EXPECT_EQ(pos_.State(), dstNone);
}

TEST_F(PosTerminalTest, PortThatCannotBeOpenedEndsTheAttemptWithItsReason)
{
    // The device for COM1 is taken from this variable once `environment::load` rereads the
    // environment; here it names a file that does not exist.
    qputenv("TESSVAR_COM1", dir_.file(QStringLiteral("ttyS0")).toLocal8Bit());
    platform::environment::load();
    pos_.Run();
    EXPECT_EQ(log_.last(), QStringLiteral("E: Chyba připojení: ") + dir_.file(QStringLiteral("ttyS0")) +
                               QStringLiteral(": No such file or directory"));
    // A port that cannot be opened is logged with the system's reason but raises no communication
    // error box, and leaves no result file.
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(result(), QByteArray("none"));
}

TEST_F(PosTerminalTest, PortNumberSelectsTheComPort)
{
    qputenv("TESSVAR_COM2", sim_.device().toLocal8Bit());
    qunsetenv("TESSVAR_COM1");
    platform::environment::load();
    // Port "2" makes the attempt open the device from `TESSVAR_COM2`, which is the simulator's
    // device here.
    pos_.SetPort(QStringLiteral("2"));
    attempt([](TerminalSimulator &t) {
        untilCard(t);
        t.send(TerminalSimulator::frame(RSC_REFUSED));
        t.expect(ACK + DLE_EOT);
    });
    // The environment is shared by the whole process, so COM2 is removed and reloaded before the
    // checks continue.
    qunsetenv("TESSVAR_COM2");
    platform::environment::load();
    EXPECT_EQ(log_.at(1), QStringLiteral("I: Zahajuji komunikaci s platebním terminálem na COM2"));

    // Neither port has a device: each gives exactly one communication error, whose text is also
    // logged after the fixed prefix, and the state is `dstError`.
    for (const char *bad : {"COM3", "0"}) {
        log_.clear();
        pos_.SetPort(QString::fromLatin1(bad));
        pos_.Run();
        ASSERT_EQ(boxes_.size(), 1) << bad;
        EXPECT_EQ(log_.last(), QStringLiteral("E: Chyba při komunikaci: ") + boxes_.takeFirst());
        EXPECT_EQ(pos_.State(), dstError);
    }
}

TEST_F(PosTerminalTest, ResultFileThatCannotBeWrittenIsACommunicationError)
{
    // The folder in this path does not exist, so writing the result fails after the terminal has
    // accepted the payment.
    pos_.SetResultFileName(dir_.file(QStringLiteral("missing/VYSL.TXT")));
    attempt([](TerminalSimulator &t) {
        untilCard(t);
        t.send(TerminalSimulator::frame(RSC_OK));
        t.expect(ACK + DLE_EOT);
    });
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_.first().startsWith(QStringLiteral("Nelze vytvořit soubor")))
        << boxes_.first().toStdString();
    EXPECT_EQ(pos_.State(), dstError);
    // The failed write turns an accepted payment into `dstError`, and `Paid` is never emitted.
    EXPECT_EQ(paid_, 0);
}
