#pragma once
// What the payment tests share: the terminal's side of the usual steps, and the setting they run
// in (Czech number format, code page 1250, COM1 on the simulator, a 1 ms polling cycle; a read
// still waits its whole 4 s, so a terminal that a loaded machine starves is not taken as silent).
#include "payment/PosFrames.h"
#include "payment/PosTerminal.h"
#include "platform/environment.h"
#include "support/printto.h"
#include "support/terminalsimulator.h"

#include <QLocale>

#include <ostream>

namespace paymenttest {

inline const QByteArray B1D = "B1D\r";
inline const QByteArray ENQ = "\x05";
inline const QByteArray ACK = "\x06";
inline const QByteArray NAK = "\x15";
inline const QByteArray DLE_EOT = "\x10\x04";
inline const QByteArray RSC_OK = "RSC00TERM0001xxxxx00yyyyyyA1B2C3"
                                 "20261212"
                                 "171500" +
                                 QByteArray(27, 'z') + "164111********1111";
inline const QByteArray RSC_REFUSED = "RSC01TERM0001";

// The payment request for 123,45 Kč.
inline QByteArray requestFrame()
{
    return PaymentRequestFrame(12345, QStringLiteral("203")).toLatin1();
}

// Handshake answered, and the payment request answered with Answer.
inline void untilRequest(TerminalSimulator &t, const QByteArray &answer)
{
    t.expect(B1D);
    t.send(ENQ);
    t.expect(requestFrame());
    t.send(answer);
}

// Up to the card, with a pause as for the customer's card, so that the acknowledgement is read
// alone.
inline void untilCard(TerminalSimulator &t)
{
    untilRequest(t, ACK);
    t.quiet(100);
}

class Setting
{
public:
    explicit Setting(const TerminalSimulator &sim)
    {
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
        qputenv("TESSVAR_COM1", sim.device().toLocal8Bit());
        platform::environment::load();
        TPosTerminal::SetPollInterval(1);
    }
    ~Setting()
    {
        TPosTerminal::SetPollInterval(10);
        TPosTerminal::SetReadTimeout(4000);
        QLocale::setDefault(QLocale::c());
        qunsetenv("TESSVAR_COM1");
        qunsetenv("TESSVAR_ANSI_CODEPAGE");
        platform::environment::load();
    }
    Setting(const Setting &) = delete;
    Setting &operator=(const Setting &) = delete;
};

} // namespace paymenttest
