#pragma once
// One card payment on the bank's payment terminal over a serial line: the opening handshake,
// the payment request, the terminal's information messages and its final result, and the
// result file for Zavex. Runs in the main thread; every wait keeps the event loop alive (the
// port is polled once per cycle), so the dialog that shows the messages stays usable and its
// interruption reaches the attempt through Cancel().
#include "payment/PosFrames.h"
#include "platform/serial.h"

#include <QObject>
#include <QString>

enum TPOSComState : quint8 { dstNone, dstInProgress, dstSuccess, dstError };

class TPosTerminal : public QObject
{
    Q_OBJECT
public:
    explicit TPosTerminal(QObject *Parent = nullptr) : QObject(Parent) {}

    [[nodiscard]] double CastkaVHal() const { return fcastka; } // haléře
    void SetCastkaVHal(double Value) { fcastka = Value; }
    [[nodiscard]] QString Mena() const { return fmena; }
    void SetMena(const QString &Value); // also chooses IsoMena
    [[nodiscard]] QString IsoMena() const { return fIsoMena; }
    [[nodiscard]] QString Port() const { return fport; } // number of COMn as text; blank: COM1
    void SetPort(const QString &Value) { fport = Value; }
    [[nodiscard]] QString ResultFileName() const { return fResultFileName; }
    void SetResultFileName(const QString &Value) { fResultFileName = Value; }

    [[nodiscard]] TPOSComState State() const { return fPOSComState; }
    [[nodiscard]] int CommPort() const { return fCommPort; }
    // The user confirmed the interruption: the running attempt stops at its next wait.
    void Cancel();

    // One payment attempt. Reports through the signals and never raises.
    void Run();

    // The length of one polling cycle (10 ms). Tests shorten it.
    static void SetPollInterval(int Ms);
    // How long one read waits at most (4 s, 400 cycles of 10 ms). The tests of what happens when
    // it runs out shorten it.
    static void SetReadTimeout(int Ms);

signals:
    void Started();                                  // a new attempt: empty log, normal colour
    void Message(const QString &Text, bool IsError); // one line for the user
    void StateChanged(TPOSComState State);
    void CommunicationError(const QString &Message); // the attempt failed with an exception
    void Paid();                                     // accepted and written: the dialog closes

private:
    bool Communicate();
    bool Handshake(QString *Answer);
    [[nodiscard]] QString WaitForResult();
    bool TakeFrame(QString *Text);
    void Evaluate(const QString &Text);
    [[nodiscard]] QString ReadAnswer();
    void ReadInput(bool WaitForEtx);
    void Send(const QString &Text);
    void SetCommPort(int Number);

    void ShowInfo(const QString &Text) { emit Message(Text, false); }
    void ShowError(const QString &Text);
    void SetState(TPOSComState State);

    platform::serial::Port MSComm;
    int fCommPort = 1;
    bool Canceled = false;
    TPOSComState fPOSComState = dstNone;
    QString ResultMessage;
    QString fIsoMena = QStringLiteral("203");
    QString fmena;
    double fcastka = 0;
    QString fResultFileName;
    QString fport;
    TPosInput fInput;                      // received and not yet taken
    class QEventLoop *fReadLoop = nullptr; // the running read's wait
};
