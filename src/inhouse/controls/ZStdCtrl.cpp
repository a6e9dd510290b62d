#include "inhouse/controls/ZStdCtrl.h"

#include <QKeyEvent>

namespace {

constexpr Qt::KeyboardModifiers ShiftKeys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

bool IsEnter(const QKeyEvent *Key)
{
    return Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
}

} // namespace

TZEnterTabButton::TZEnterTabButton(QWidget *AOwner, bool EnterIsTab, bool AnyShiftState)
    : QPushButton(AOwner), FEnterIsTab(EnterIsTab), FAnyShiftState(AnyShiftState)
{}

bool TZEnterTabButton::EnterBecomesTab(Qt::KeyboardModifiers Modifiers) const
{
    if (!FEnterIsTab)
        return false;
    const Qt::KeyboardModifiers held = Modifiers & ShiftKeys;
    return FAnyShiftState || held == Qt::NoModifier || held == Qt::ShiftModifier;
}

bool TZEnterTabButton::event(QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        FShiftState = key->modifiers() & ShiftKeys;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            FDoTabExit = true;
        } else if (IsEnter(key) && EnterBecomesTab(key->modifiers())) {
            FDoTabExit = true;
            focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    } else if (Event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        if (IsEnter(key) && FEnterIsTab)
            return true; // released as Tab: nothing to do
    }
    return QPushButton::event(Event);
}

void TZEnterTabButton::focusOutEvent(QFocusEvent *Event)
{
    update();
    QPushButton::focusOutEvent(Event);
    if (OnExit)
        OnExit(this);
    if (FDoTabExit && OnTabExit)
        OnTabExit(this, FShiftState);
    FDoTabExit = false;
}

TZButton::TZButton(QWidget *AOwner) : TZEnterTabButton(AOwner, false, false) {}

TZBitBtn::TZBitBtn(QWidget *AOwner) : TZEnterTabButton(AOwner, true, true) {}
