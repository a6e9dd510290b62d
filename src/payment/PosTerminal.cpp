#include "payment/PosTerminal.h"

#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "request/ResultFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

namespace {

int PollInterval = 10;
int ReadTimeout = 4000; // 400 cycles of the line's own 10 ms
constexpr int InputLen = 1024;
// Cycles that a read waits for the block check after a frame's ETX: the character follows at
// once on the line, but may reach us a cycle later than the ETX.
constexpr int LrcCycles = 10;

QString messageOf(const std::exception &E)
{
    const auto *own = dynamic_cast<const Exception *>(&E);
    return own != nullptr ? own->Message() : QString::fromLocal8Bit(E.what());
}

} // namespace

void TPosTerminal::SetPollInterval(int Ms)
{
    PollInterval = Ms;
}

void TPosTerminal::SetReadTimeout(int Ms)
{
    ReadTimeout = Ms;
}

void TPosTerminal::SetMena(const QString &Value)
{
    fmena = Value;
    fIsoMena = IsoMenaOf(Value);
}

void TPosTerminal::SetCommPort(int Number)
{
    if (Number < 1)
        throw Exception(QStringLiteral("Invalid port number"));
    fCommPort = Number;
}

void TPosTerminal::ShowError(const QString &Text)
{
    emit Message(Text, true);
    SetState(dstError);
}

void TPosTerminal::SetState(TPOSComState State)
{
    fPOSComState = State;
    emit StateChanged(State);
}

void TPosTerminal::Run()
{
    try {
        emit Started();
        SetState(dstInProgress);
        Canceled = false;
        ResultMessage.clear();
        fInput.Clear();
        if (!Communicate())
            return; // ended before the message loop: no result file
        if (fPOSComState == dstInProgress)
            SetState(dstNone);
        WriteLinesFile(fResultFileName, ResultFileLines(fPOSComState == dstSuccess, ResultMessage));
        if (fPOSComState == dstSuccess)
            emit Paid();
    } catch (const std::exception &E) {
        const QString message = messageOf(E);
        ShowError(QStringLiteral("Chyba při komunikaci: ") + message);
        emit CommunicationError(message);
    }
}

// From the port number to the evaluated result; false when the attempt ended before the
// terminal's messages were awaited. The port is closed however this is left.
bool TPosTerminal::Communicate()
{
    struct Closer
    {
        platform::serial::Port &Port;
        ~Closer() { Port.close(); }
    } closer{MSComm};

    if (!SEmpty(fport))
        SetCommPort(StrToInt(fport));
    ShowInfo(AmountMessage(fcastka, fmena));
    ShowInfo(QStringLiteral("Zahajuji komunikaci s platebním terminálem na COM") +
             QString::number(fCommPort));
    if (!MSComm.open(platform::serial::deviceOfPort(fCommPort))) {
        ShowError(QStringLiteral("Chyba připojení: ") + MSComm.error());
        return false;
    }
    QString answer;
    if (!Handshake(&answer)) {
        ShowError(QStringLiteral("Platební terminál neodpovídá. Zřejmě není připojen.") +
                  TerminalText(answer));
        return false;
    }
    Send(PaymentRequestFrame(fcastka, fIsoMena));
    answer = ReadAnswer();
    if (answer != QChar(pos::ACK)) {
        ShowError(QStringLiteral("Nesprávná odpověď z platebního terminálu na zprávu RQV.") +
                  TerminalText(answer));
        return false;
    }
    ShowInfo(QStringLiteral("Čekám na vložení karty a zadání PIN"));
    const QString result = WaitForResult();
    if (!result.isEmpty())
        Evaluate(result);
    return true;
}

// "B1D" CR answered by ENQ alone, at most three tries.
bool TPosTerminal::Handshake(QString *Answer)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Send(QStringLiteral("B1D") + QChar(pos::CR));
        *Answer = ReadAnswer();
        if (*Answer == QChar(pos::ENQ))
            return true;
    }
    return false;
}

// The terminal's messages until its final result (returned), an error or an interruption
// (both return an empty text). Information messages are shown as they come.
QString TPosTerminal::WaitForResult()
{
    while (!Canceled) {
        ReadInput(true);
        if (fInput.IsBlank()) {
            fInput.Clear();
        } else {
            QString text;
            if (!TakeFrame(&text))
                return {};
            if (text.startsWith(QLatin1String("MES"))) {
                ShowInfo(TerminalText(text.mid(3)));
            } else if (text.startsWith(QLatin1String("RSC"))) {
                Send(QString(QChar(pos::ACK)));
                return text;
            } else {
                ShowError(QStringLiteral("Neočekávaná zpráva ") + TerminalText(text));
                return {};
            }
        }
        QCoreApplication::processEvents();
    }
    return {};
}

// The message of the first frame received, without STX, ETX and block check; what follows the
// frame stays for the next one. False after showing why what came is no frame to use.
bool TPosTerminal::TakeFrame(QString *Text)
{
    switch (fInput.TakeFrame(Text)) {
    case TPosInput::TFrame::NotFrame:
        ShowError(QStringLiteral("Neočekávaná zpráva ") + TerminalText(*Text));
        return false;
    case TPosInput::TFrame::BadLrc:
        ShowError(QStringLiteral("Neodpovídá kontrolní číslo u zprávy z platebního terminálu"));
        return false;
    case TPosInput::TFrame::Unchecked: // the read ran out before the frame's end or its check
    case TPosInput::TFrame::Checked:
        break;
    }
    return true;
}

void TPosTerminal::Evaluate(const QString &Text)
{
    const TPosResult result = EvaluateResult(Text);
    if (result.Accepted) {
        ShowInfo(result.Message);
        SetState(dstSuccess);
    } else {
        ShowError(result.Message);
    }
    ResultMessage = result.ResultMessage;
    Send(QString(QChar(pos::DLE)) + QChar(pos::EOT));
}

// One read, for the handshake: what has arrived, taken whole.
QString TPosTerminal::ReadAnswer()
{
    ReadInput(false);
    return fInput.TakeAll();
}

// One read: what has arrived, taken in polling cycles of 10 ms for at most 4 s; with
// WaitForEtx until a frame's end and its block check are there (at once when they already are).
// Returns early on an interruption. While the line is silent the read sleeps in a local event
// loop, which keeps the dialog alive, until bytes arrive; the next cycle takes them. So a
// payment that waits for the customer costs no processor time.
void TPosTerminal::ReadInput(bool WaitForEtx)
{
    int cyclesSinceEtx = 0;
    bool awaitingLrc = false;
    const auto over = [&] { // one cycle; true when the read is over
        if (WaitForEtx && fInput.HasEtx() && !fInput.AwaitingLrc())
            return true; // a whole frame is here already: nothing more is read for it
        if (MSComm.bytesWaiting() > 0) {
            fInput.Append(MSComm.read(InputLen));
            if (!WaitForEtx)
                return true;
        }
        const bool etx = WaitForEtx && fInput.HasEtx();
        awaitingLrc = etx && fInput.AwaitingLrc();
        if (etx && (!awaitingLrc || cyclesSinceEtx++ >= LrcCycles))
            return true;
        return Canceled;
    };
    if (over())
        return;
    QEventLoop loop;
    QSocketNotifier arrived(MSComm.descriptor(), QSocketNotifier::Read);
    QTimer cycle;
    QTimer deadline;
    cycle.setSingleShot(true);
    deadline.setSingleShot(true);
    bool finished = false;
    const auto finish = [&] {
        finished = true;
        loop.quit();
    };
    QObject::connect(&arrived, &QSocketNotifier::activated, &loop, [&] {
        arrived.setEnabled(false);
        cycle.start(PollInterval);
    });
    QObject::connect(&cycle, &QTimer::timeout, &loop, [&] {
        if (finished || over())
            finish();
        else if (awaitingLrc)
            cycle.start(PollInterval);
        else
            arrived.setEnabled(true);
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        if (!finished)
            (void)over(); // the last cycle takes what is there
        finish();
    });
    arrived.setEnabled(!awaitingLrc);
    if (awaitingLrc)
        cycle.start(PollInterval);
    deadline.start(ReadTimeout);
    fReadLoop = &loop;
    loop.exec();
    fReadLoop = nullptr;
    if (!finished)
        (void)over(); // interrupted: what has arrived still counts, as in every cycle
}

void TPosTerminal::Cancel()
{
    Canceled = true;
    if (fReadLoop != nullptr)
        fReadLoop->quit();
}

void TPosTerminal::Send(const QString &Text)
{
    if (!MSComm.write(Text.toLatin1()))
        throw Exception(MSComm.error());
}
