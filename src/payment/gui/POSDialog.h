#pragma once
// The card-payment dialog and the command PLATTERMCSPOR.
//
// The dialog starts a payment by itself when it first becomes active and shows every step of it.
// Both buttons hand the dialog their result (OK, Cancel) before their handlers run, and the
// dialog ends once control is back in its own loop with a result set: after a successful
// attempt (by a close request), by "&Storno" outside an attempt, or when an attempt that
// "&Platba" started has ended. The first attempt runs inside the first activation, before the
// dialog's loop clears the result, so a click on "&Přerušit" then only interrupts it.
#include "payment/PosTerminal.h"
#include "request/TessvarUtils.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmPosDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPosDialog(QWidget *Parent = nullptr);

    [[nodiscard]] double CastkaVHal() const { return Terminal.CastkaVHal(); }
    void SetCastkaVHal(double Value) { Terminal.SetCastkaVHal(Value); }
    [[nodiscard]] QString Mena() const { return Terminal.Mena(); }
    void SetMena(const QString &Value) { Terminal.SetMena(Value); }
    [[nodiscard]] QString Port() const { return Terminal.Port(); }
    void SetPort(const QString &Value) { Terminal.SetPort(Value); }
    [[nodiscard]] QString ResultFileName() const { return Terminal.ResultFileName(); }
    void SetResultFileName(const QString &Value) { Terminal.SetResultFileName(Value); }
    [[nodiscard]] TPOSComState State() const { return Terminal.State(); }

    // Shows the dialog modally until it ends; the result of the button that ended it.
    int ShowModal();

protected:
    bool event(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

public slots:
    void reject() override; // Esc: the cancel button's click

private:
    void FormActivate();
    void btnOkClick();
    void btnCancelClick();
    void Click(int Result, void (TfrmPosDialog::*Handler)());
    void CheckModalResult();
    void RunAttempt();

    void ShowMessage(const QString &Text, bool IsError);
    void SetState(TPOSComState State);
    void ReportCommunicationError(const QString &Message);

    QPlainTextEdit *txtMessage;
    QLabel *lblMessage;
    QPushButton *btnCancel;
    QPushButton *btnOk;
    TPosTerminal Terminal;
    bool FirstShow = true;
    int ModalResult = 0;
    int AttemptDepth = 0;
};

// The routine of PLATTERMCSPOR: reads CASTKA, MENA, RESULTFILE and PORT, shows the dialog and
// gives the foreground back to the window that had it. A CASTKA that is no number raises
// EConvertError before anything is shown.
void RunPosDialog(const TStringList &List);
