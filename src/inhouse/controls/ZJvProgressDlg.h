#pragma once
// TZJvProgressDlg: shows a progress window while a long operation runs on the main thread.
//
// The operation sets Value as it advances; that moves the bar, estimates the time left and, at
// most about twice a second, lets the event loop run, so the window repaints and its stop button
// works. A confirmed stop sets Breaked, which the operation reads after each Value.
//
// Usual order: create, set Caption, Min, Max, Text and StayOnTop, Show; set Value repeatedly and
// check Breaked; Close or destroy.
#include "inhouse/controls/ZKompoType.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class TZFormProg;

class TZJvProgressDlg : public QObject
{
    Q_OBJECT
public:
    explicit TZJvProgressDlg(QObject *AOwner = nullptr);
    ~TZJvProgressDlg() override;
    TZJvProgressDlg(const TZJvProgressDlg &) = delete;
    TZJvProgressDlg &operator=(const TZJvProgressDlg &) = delete;

    [[nodiscard]] int Max() const { return FMaximum; }
    void SetMax(int Value);
    [[nodiscard]] int Min() const { return FMinimum; }
    void SetMin(int Value);
    [[nodiscard]] int Value() const { return FValue; }
    void SetValue(int Value);
    [[nodiscard]] QString Text() const { return FText; }
    void SetText(const QString &Value);
    [[nodiscard]] bool StayOnTop() const { return FStay; }
    void SetStayOnTop(bool Value);
    [[nodiscard]] bool Breaked() const { return FBreaked; }
    void SetBreaked(bool Value) { FBreaked = Value; }
    [[nodiscard]] bool BreakBtnVisible() const { return fBreakBtnVisible; }
    void SetBreakBtnVisible(bool Value);
    [[nodiscard]] QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    [[nodiscard]] bool AutoTimeLeft() const { return FAutoTimeLeft; }
    void SetAutoTimeLeft(bool Value) { FAutoTimeLeft = Value; }

    // Raised after a confirmed stop, with the component as sender.
    TNotifyEvent OnBreak;

    // Shows the window (not modal) with the stop button as BreakBtnVisible says.
    void Show();
    // Hides the window.
    void Close();
    // One step towards Max; nothing at Max.
    void StepIt();
    // Starts a new run: the clock, Breaked cleared, Value at Min and the stop button enabled.
    void StartProgression();
    // For a run whose end is not known (Min = Max: the bar only shows that it runs, AutoTimeLeft
    // off): Text in place of the time left, such as the amount done so far.
    void SetAmountText(const QString &Text);
    // Lets the event loop run when it last ran from here (or from Value) more than half a second
    // ago; for an operation that goes on without moving Value.
    void ProcessMessages();

    // The window, for those who look at it (tests).
    [[nodiscard]] TZFormProg *Form() const { return FPForm.get(); }

private:
    void RestartClock();
    void ShowTimeLeft();
    void FormBreak(QObject *Sender);

    std::unique_ptr<TZFormProg> FPForm;
    int FValue = 0;
    int FMaximum = 100;
    int FMinimum = 0;
    QString FText;
    bool FStay = true;
    QString FCaption;
    bool FAutoTimeLeft = true;
    qint64 FLast = 0;                   // start of the estimate's clock (steady ms)
    std::optional<qint64> FLastVal;     // the time left shown last (ms); none before the first
    std::optional<qint64> FLastProcMsg; // when the event loop last ran from here (steady ms)
    bool fBreakBtnVisible = true;
    bool FBreaked = false;
};

// The text of the time-left label for a time left of Ms milliseconds:
// "zbývá: 00:04:10 s", or with whole days "zbývá: 2 dnů03:15:00".
[[nodiscard]] QString ZTimeLeftText(qint64 Ms);
