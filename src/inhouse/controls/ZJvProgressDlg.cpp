/*
 * Implements the component that drives the progress window: each setter updates its own field and
 * the matching widget of the TZFormProg it owns, so getters never read the window back. SetValue
 * is the path a running operation takes: it clamps the bar, may relabel the time-left estimate
 * and, at most every half second, lets the event loop run. The estimate's clock restarts at
 * construction, SetMin, SetMax and StartProgression, so the estimate always measures from the last
 * of these. A confirmed stop reaches FormBreak through the form's OnBreak, which copies the form's
 * Breaked and raises the component's OnBreak.
 */
#include "inhouse/controls/ZJvProgressDlg.h"

#include "inhouse/controls/ZJvFormProgress.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr qint64 MsPerDay = 24LL * 60 * 60 * 1000;
// The event loop runs from Value at most this often.
constexpr qint64 PumpIntervalMs = 500;
// The time-left label changes only when the estimate moved by more than this.
constexpr qint64 RelabelMs = 1000;

} // namespace

QString ZTimeLeftText(qint64 Ms)
{
    // A negative estimate, when work runs ahead of the linear forecast, is shown as "00:00:00 s".
    Ms = std::max<qint64>(Ms, 0);
    const qint64 days = Ms / MsPerDay;
    // Seconds within the last partial day: Ms = 90061000 gives days 1 and seconds 3661, so the
    // clock reads "01:01:01".
    const qint64 seconds = (Ms % MsPerDay) / 1000;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(seconds / 3600, 2, 10, QChar(u'0'))
                              .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                              .arg(seconds % 60, 2, 10, QChar(u'0'));
    // Only the form without days has the " s" suffix; with days the clock follows "dnů" directly.
    if (days == 0)
        return QStringLiteral("zbývá: ") + clock + QStringLiteral(" s");
    return QStringLiteral("zbývá: ") + QString::number(days) + QStringLiteral(" dnů") + clock;
}

TZJvProgressDlg::TZJvProgressDlg(QObject *AOwner) : QObject(AOwner), FPForm(std::make_unique<TZFormProg>())
{
    SetText(QStringLiteral("Průběh"));
    SetMax(100);
    SetMin(0);
    // Set directly rather than through SetValue, which returns early because FValue already starts
    // at 0.
    FValue = 0;
    FPForm->ProgressBar1->setValue(0);
    RestartClock();
    // The form is owned by FPForm and dies with the component, so the captured this cannot outlive
    // it.
    FPForm->OnBreak = [this](QObject *Sender) { FormBreak(Sender); };
}

TZJvProgressDlg::~TZJvProgressDlg()
{
    // The form refuses to close unless Tag is 0; Close sets it the same way.
    FPForm->Tag = 0;
    FPForm->close();
}

void TZJvProgressDlg::RestartClock()
{
    FLast = platform::clock::steadyMs();
}

void TZJvProgressDlg::SetMax(int Value)
{
    FMaximum = Value;
    FPForm->ProgressBar1->setMaximum(Value);
    RestartClock();
}

void TZJvProgressDlg::SetMin(int Value)
{
    FMinimum = Value;
    FPForm->ProgressBar1->setMinimum(Value);
    RestartClock();
}

void TZJvProgressDlg::SetCaption(const QString &Value)
{
    FCaption = Value;
    FPForm->setWindowTitle(Value);
}

void TZJvProgressDlg::SetText(const QString &Value)
{
    if (Value == FText)
        return;
    FText = Value;
    FPForm->Label1->setText(Value);
    if (FPForm->isVisible()) {
        FPForm->update();
        FPForm->Label1->repaint();
    }
}

void TZJvProgressDlg::SetStayOnTop(bool Value)
{
    FStay = Value;
    // Skipped when the flag already matches, since changing window flags hides a shown window.
    if (FPForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == Value)
        return;
    const bool visible = FPForm->isVisible();
    FPForm->setWindowFlag(Qt::WindowStaysOnTopHint, Value);
    if (visible)
        FPForm->show(); // a change of the flags hides a shown window
}

void TZJvProgressDlg::SetBreakBtnVisible(bool Value)
{
    if (Value == fBreakBtnVisible)
        return;
    fBreakBtnVisible = Value;
    FPForm->btnStop->setVisible(Value);
}

void TZJvProgressDlg::SetValue(int Value)
{
    if (Value == FValue)
        return;
    FValue = Value;
    QProgressBar *bar = FPForm->ProgressBar1;
    // The lower bound uses min(minimum, maximum) to keep std::clamp's lo <= hi; with Min 0, Max
    // 100 and Value 150 the bar shows 100 while FValue keeps 150.
    const int position = std::clamp(Value, std::min(bar->minimum(), bar->maximum()), bar->maximum());
    bar->setValue(position);
    if (FAutoTimeLeft) {
        // With AutoTimeLeft on, a position of 0 returns before ProcessMessages as well, so such a
        // value neither estimates nor pumps events.
        if (position == 0)
            return;
        ShowTimeLeft();
    }
    ProcessMessages();
}

void TZJvProgressDlg::ProcessMessages()
{
    const qint64 now = platform::clock::steadyMs();
    // With no earlier pump the first call runs the event loop at once; StartProgression stores the
    // current time, so the first pump of a run comes after half a second.
    if (!FLastProcMsg || now - *FLastProcMsg > PumpIntervalMs) {
        FLastProcMsg = now;
        QCoreApplication::processEvents();
    }
}

void TZJvProgressDlg::ShowTimeLeft()
{
    const qint64 done = FPForm->ProgressBar1->value() - FMinimum;
    if (done <= 0)
        return; // no progress since Min yet: nothing to estimate from
    const qint64 elapsed = platform::clock::steadyMs() - FLast;
    // Linear estimate: Min 0, Max 200, 50 units done after 10000 ms gives 200 ms per unit, 40000
    // ms in all and 30000 ms left, "zbývá: 00:00:30 s".
    const double perUnit = static_cast<double>(elapsed) / static_cast<double>(done);
    const auto left = static_cast<qint64>(static_cast<double>(qint64(FMaximum) - FMinimum) * perUnit) -
                      (platform::clock::steadyMs() - FLast);
    // Small wobbles keep the label: 30000 then 29500 ms leaves "00:00:30" shown.
    if (FLastVal && std::abs(left - *FLastVal) <= RelabelMs)
        return;
    FLastVal = left;
    FPForm->lblTimeLeft->setText(ZTimeLeftText(left));
    FPForm->lblTimeLeft->setVisible(true);
}

void TZJvProgressDlg::Show()
{
    SetStayOnTop(FStay);
    FPForm->Label1->setText(FText);
    FPForm->Tag = 0;
    FPForm->btnStop->setVisible(fBreakBtnVisible);
    FPForm->show();
    // Painted at once, because the operation that follows blocks the event loop until its first
    // pump.
    FPForm->repaint();
}

void TZJvProgressDlg::Close()
{
    FPForm->Tag = 0;
    FPForm->close();
}

void TZJvProgressDlg::StepIt()
{
    // Compares FValue, not the bar's clamped position.
    if (FValue < FMaximum)
        SetValue(FValue + 1);
}

void TZJvProgressDlg::StartProgression()
{
    RestartClock();
    FBreaked = false;
    FPForm->Breaked = false;
    SetValue(FMinimum);
    // Overrides any pump time SetValue just recorded, so the run's first pump is half a second
    // from now.
    FLastProcMsg = platform::clock::steadyMs();
    FPForm->btnStop->setEnabled(true);
}

void TZJvProgressDlg::SetAmountText(const QString &Text)
{
    FPForm->lblTimeLeft->setText(Text);
    FPForm->lblTimeLeft->setVisible(true);
}

void TZJvProgressDlg::FormBreak(QObject *Sender)
{
    (void)Sender;
    // Taken from the form, which sets Breaked only after the user confirmed.
    FBreaked = FPForm->Breaked;
    if (FBreaked && OnBreak)
        OnBreak(this);
}
