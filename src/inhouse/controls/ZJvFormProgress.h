#pragma once
// The progress window of TZJvProgressDlg: a message, a progress bar, the time left and a stop
// button that asks before it stops. A small tool window kept on top, centred on the screen.
// Closing it (its close box) only hides it; Esc and Enter press the stop button.
#include "inhouse/controls/ZKompoType.h"

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TZFormProg : public QDialog
{
    Q_OBJECT
public:
    explicit TZFormProg(QWidget *AOwner = nullptr);

    QFrame *Panel1;
    QLabel *Label1;
    QProgressBar *ProgressBar1;
    QLabel *lblTimeLeft;
    QPushButton *btnStop;

    // The user confirmed a stop.
    bool Breaked = false;
    // Ask MessageOnBreak before a stop is taken.
    bool QuestionOnBreak = true;
    QString MessageOnBreak;
    // Raised when a stop has been confirmed, with the window as sender.
    TNotifyEvent OnBreak;
    // The window may be closed while this is 0 (Show and Close of the component set it so).
    int Tag = 0;

    // The stop button's handler.
    void btnStopClick();

public slots:
    void reject() override; // Esc: the stop button

protected:
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
};
