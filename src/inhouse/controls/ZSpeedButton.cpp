#include "inhouse/controls/ZSpeedButton.h"

#include "inhouse/controls/ZStdCtrl.h"

#include <QAction>
#include <QActionEvent>
#include <QMouseEvent>
#include <QScopeGuard>

TZSpeedButton::TZSpeedButton(QWidget *AOwner) : QToolButton(AOwner)
{
    setStyle(ZControlStyle());
    setAutoRaise(true);
    // A mouse tool: neither Tab nor a click moves the keyboard focus onto it, so Enter never
    // reaches the dialog's default button from here.
    setFocusPolicy(Qt::NoFocus);
}

TZSpeedButton::~TZSpeedButton() = default;

void TZSpeedButton::SetAllowTimer(bool Value)
{
    FAllowTimer = Value;
    if (!Value && FRepeatTimer) {
        FRepeatTimer->stop();
        FRepeatTimer->deleteLater(); // it may be the one calling us now
        FRepeatTimer = nullptr;
    }
}

void TZSpeedButton::SetCaption(const QString &Value)
{
    FCaption = Value;
    UpdateCaption();
}

void TZSpeedButton::SetShowCaption(bool Value)
{
    FShowCaption = Value;
    UpdateCaption();
}

void TZSpeedButton::UpdateCaption()
{
    QToolButton::setText(FShowCaption ? FCaption : QString());
}

void TZSpeedButton::setDefaultAction(QAction *Action)
{
    QToolButton::setDefaultAction(Action);
    if (Action != nullptr)
        SetCaption(Action->text());
}

void TZSpeedButton::actionEvent(QActionEvent *Event)
{
    QToolButton::actionEvent(Event);
    if (Event->type() == QEvent::ActionChanged && Event->action() == defaultAction())
        SetCaption(defaultAction()->text());
}

void TZSpeedButton::mousePressEvent(QMouseEvent *Event)
{
    QToolButton::mousePressEvent(Event);
    if (Event->button() != Qt::LeftButton || !isEnabled() || !FAllowTimer)
        return;
    FHeld = true;
    if (!FRepeatTimer) {
        FRepeatTimer = new QTimer(this);
        FRepeatTimer->setTimerType(Qt::PreciseTimer); // never before the pause is over
        connect(FRepeatTimer, &QTimer::timeout, this, &TZSpeedButton::RepeatTimerExpired);
    }
    FRepeatTimer->setInterval(FInitRepeatPause);
    FRepeatTimer->start();
}

void TZSpeedButton::RepeatTimerExpired()
{
    // Setting the interval restarts a running timer from now, which would let every repeat's
    // lateness push all later ones back; set it only once, at the first repeat.
    if (FRepeatTimer->interval() != FRepeatPause)
        FRepeatTimer->setInterval(FRepeatPause);
    if (!isDown() || !FHeld)
        return;
    // A click handler that fails ends the repeating.
    auto stop = qScopeGuard([this] {
        if (FRepeatTimer)
            FRepeatTimer->stop();
    });
    emit clicked(isChecked());
    stop.dismiss();
}

void TZSpeedButton::mouseReleaseEvent(QMouseEvent *Event)
{
    QToolButton::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton)
        FHeld = false;
    if (FRepeatTimer)
        FRepeatTimer->stop();
}
