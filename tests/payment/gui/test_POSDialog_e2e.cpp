// PLATTERMCSPOR through the built program on a private X server: the payment dialog is the real
// window, pressed with xdotool, and the terminal is simulated on the port TESSVAR_COM1 names.
#include "commands/commandhost.h"
#include "payment/paymenttest.h"

#include <QPoint>

namespace {

using namespace paymenttest;

const char *const Caption = "Platba na platebn";
// Centres of the buttons in the dialog's client area.
const QPoint Platba(152, 188);
const QPoint Storno(283, 188);

class PaymentCommand : public X11CommandHost
{
protected:
    void SetUp() override
    {
        X11CommandHost::SetUp();
        ASSERT_FALSE(sim_.device().isEmpty());
    }
    void TearDown() override
    {
        sim_.join();
        EXPECT_TRUE(sim_.failures().isEmpty()) << sim_.failures().join(u'\n').toStdString();
        X11CommandHost::TearDown();
    }

    void serveOn(const QString &device)
    {
        serve({QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TESSVAR_COM1=") + device,
               QStringLiteral("TESSVAR_ANSI_CODEPAGE=1250"), QStringLiteral("LANG=cs_CZ.UTF-8")});
    }
    void pay()
    {
        t_.put(QStringLiteral("PAY.PAR"), "COMMAND=PLATTERMCSPOR\r\nCASTKA=12345\r\nMENA=\r\nRESULTFILE=" +
                                              result().toUtf8() + "\r\nPORT=\r\n");
    }
    [[nodiscard]] QString result() const { return req(QStringLiteral("VYSL.TXT")); }

    // The payment dialog's window once the program has shown it, or empty after 30 s.
    static QString dialogWindow() { return xdo::findWindow(QLatin1String(Caption)); }

    // Clicks at Point of the payment dialog with the real pointer.
    static void click(QPoint Point)
    {
        const QString window = dialogWindow();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(xdo::click(window, Point));
    }

    TerminalSimulator sim_;
};

} // namespace

TEST_F(PaymentCommand, AnAcceptedPaymentClosesTheDialogAndAnswersZavex)
{
    serveOn(sim_.device());
    sim_.play([](TerminalSimulator &t) {
        untilCard(t);
        t.send(TerminalSimulator::frame("MESVlo\x9Ete kartu"));
        t.send(TerminalSimulator::frame(RSC_OK));
        t.expect(ACK + DLE_EOT);
    });
    pay();
    ASSERT_TRUE(t_.waitGone(QStringLiteral("PAY.PAR")));
    EXPECT_EQ(sim_.received(), B1D + requestFrame() + ACK + DLE_EOT);
    EXPECT_EQ(bytesOf(result()),
              QByteArray("RESULT=OK\r\n#VYSLEDEK=00#\r\n#VYSLTXT=Platba p\xF8ijata#\r\n"
                         "#TERMINAL=TERM0001#\r\n#TYPKARTY=VISA#\r\n#AUTHCODE=A1B2C3#\r\n"
                         "#DATUM=20261212#\r\n#CAS=171500#\r\n#CISKARTY=4111********1111#\r\n\r\n"));
}

TEST_F(PaymentCommand, ARefusalStaysOnScreenAndPlatbaTriesAgain)
{
    serveOn(sim_.device());
    sim_.play([](TerminalSimulator &t) {
        untilCard(t);
        t.send(TerminalSimulator::frame(RSC_REFUSED));
        t.expect(ACK + DLE_EOT);
        t.expect(B1D, 120000); // the second attempt begins when the test has clicked, however late
        t.send(ENQ);
        t.expect(requestFrame());
        t.send(ACK);
        t.quiet(100);
        t.send(TerminalSimulator::frame(RSC_OK));
        t.expect(ACK + DLE_EOT);
    });
    pay();
    ASSERT_TRUE(TessvarProcess::waitFor([this] { return QFileInfo::exists(result()); }));
    EXPECT_TRUE(bytesOf(result()).startsWith("RESULT=CANCEL\r\n#VYSLEDEK=01#\r\n"));
    EXPECT_TRUE(QFileInfo::exists(req(QStringLiteral("PAY.PAR")))) << "the dialog waits for the user";
    // A click that comes before the dialog is ready again does nothing: click until the terminal
    // sees the second attempt begin.
    const auto secondAttempt = [this] { return sim_.received().count(B1D) >= 2; };
    for (int i = 0; i < 30 && !secondAttempt(); ++i) {
        click(Platba);
        (void)TessvarProcess::waitFor(secondAttempt, 1000);
    }
    ASSERT_TRUE(secondAttempt()) << "Platba did not start another attempt";
    ASSERT_TRUE(t_.waitGone(QStringLiteral("PAY.PAR")));
    EXPECT_TRUE(bytesOf(result()).startsWith("RESULT=OK\r\n#VYSLEDEK=00#\r\n"));
}

TEST_F(PaymentCommand, APortThatCannotBeOpenedWritesNoResult)
{
    serveOn(QStringLiteral("/dev/ttyS-none"));
    pay();
    ASSERT_FALSE(dialogWindow().isEmpty()) << "the dialog shows the failure";
    EXPECT_TRUE(QFileInfo::exists(req(QStringLiteral("PAY.PAR")))) << "the request waits for the user";
    click(Storno);
    ASSERT_TRUE(t_.waitGone(QStringLiteral("PAY.PAR")));
    EXPECT_FALSE(QFileInfo::exists(result()));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}
