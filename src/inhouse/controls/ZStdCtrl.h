#pragma once
// Push buttons that can treat Enter as Tab and tell how they were left: TZButton (a plain push
// button, Enter as Tab only when asked for, and then only with no shift key or Shift alone) and
// TZBitBtn (a button with a picture, Enter as Tab from the start, whatever shift keys are held).
// Enter turned into Tab moves the focus on (backward with Shift) and does not press the button;
// Space still presses it. Leaving the control raises OnExit, then, when it was left by Tab or by
// Enter turned into Tab, OnTabExit with the shift keys of that key.
#include "inhouse/controls/ZKompoType.h"

#include <QPushButton>

class TZEnterTabButton : public QPushButton
{
    Q_OBJECT
public:
    [[nodiscard]] bool EnterIsTab() const { return FEnterIsTab; }
    void SetEnterIsTab(bool Value) { FEnterIsTab = Value; }

    TTabExitEvent OnTabExit;
    TNotifyEvent OnExit;

protected:
    TZEnterTabButton(QWidget *AOwner, bool EnterIsTab, bool AnyShiftState);
    bool event(QEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    [[nodiscard]] bool EnterBecomesTab(Qt::KeyboardModifiers Modifiers) const;

    bool FDoTabExit = false;
    Qt::KeyboardModifiers FShiftState;
    bool FEnterIsTab;
    bool FAnyShiftState;
};

class TZButton : public TZEnterTabButton
{
    Q_OBJECT
public:
    explicit TZButton(QWidget *AOwner = nullptr);
};

class TZBitBtn : public TZEnterTabButton
{
    Q_OBJECT
public:
    explicit TZBitBtn(QWidget *AOwner = nullptr);
};
