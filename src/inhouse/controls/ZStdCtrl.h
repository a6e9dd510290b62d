#pragma once
// Push buttons that can treat Enter as Tab and tell how they were left: TZButton (a plain push
// button, Enter as Tab only when asked for, and then only with no shift key or Shift alone) and
// TZBitBtn (a button with a picture, Enter as Tab from the start, whatever shift keys are held).
// Enter turned into Tab moves the focus on (backward with Shift) and does not press the button;
// Space still presses it. Leaving the control raises OnExit, then, when it was left by Tab or by
// Enter turned into Tab, OnTabExit with the shift keys of that key.
#include "inhouse/controls/ZKompoType.h"

#include <QComboBox>
#include <QPushButton>
#include <QVariant>

class QFocusEvent;
class QKeyEvent;
class QStyle;

// The one widget style of the in-house controls (Fusion), so that their colours show whatever
// the desktop's style; owned by the application object.
[[nodiscard]] QStyle *ZControlStyle();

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

// When an input control validates its value: wvAlways on every exit; wvOnEditing on every change
// and on an exit after a change; wvOnEdit and wvOnExit on an exit after a change; wvNone never.
enum TZWhenValid { wvAlways, wvOnEditing, wvOnEdit, wvOnExit, wvNone };

// Validation handlers: set Error (and ErrorText) to refuse. An exception counts as a refusal.
using TZEditValidateEvent =
    std::function<void(QObject *Sender, QVariant &Value, QString &ErrorText, bool &Error)>;
using TZExitValidateEvent = std::function<void(QObject *Sender, QString &ErrorText, bool &Error)>;
// Told about a refused value; without it the error text is shown in a message box.
using TZErrorEvent = std::function<void(QObject *Sender, const QVariant &Value, const QString &ErrorText)>;

// The validation shared by the in-house input controls. A control keeps a stored value: the one
// the program set last or validation accepted last; Esc puts it back. A control left while its
// validation fails keeps the focus, and the exit does not happen (no OnExit, no OnTabExit).
class TZValidation
{
public:
    TZValidation(const TZValidation &) = delete;
    TZValidation &operator=(const TZValidation &) = delete;

    [[nodiscard]] TZWhenValid WhenValid() const { return FWhenValid; }
    void SetWhenValid(TZWhenValid Value) { FWhenValid = Value; }
    [[nodiscard]] QVariant OrigValue() const { return fOrigValue; }

    TZEditValidateEvent OnValidate;
    TZErrorEvent OnError;
    TNotifyEvent OnFocusChanged;
    TNotifyEvent OnChange;
    TNotifyEvent OnExit;
    TTabExitEvent OnTabExit;

protected:
    explicit TZValidation(QWidget *Control) : control_(Control) {}
    virtual ~TZValidation() = default;

    // Validates and, on a refusal, takes the focus back and reports the error text.
    virtual bool ValidateAndReport();
    virtual bool GetValue(QVariant &Value, QString &ErrorText) = 0;
    virtual bool Validate(QString &ErrorText);
    virtual bool ValidationDue();
    virtual void StoreOrigValue() = 0;
    virtual void RestoreOrigValue() = 0;
    virtual bool ValueChanged() = 0;
    // The value handed to OnError.
    [[nodiscard]] virtual QVariant ReportedValue() = 0;
    // Run on every exit besides the validation; false keeps the focus.
    virtual bool ExitValidateAndReport() { return true; }

    // Takes the focus back after a refusal, and reports ErrorText.
    bool Refuse(const QString &ErrorText);
    // A change made by the user: OnChange, after validation with wvOnEditing.
    void DoChange();
    // Leaving the control within its window; false when validation kept the focus.
    bool DoExit();
    // The keys every input control handles alike: Tab noted, Enter as Tab, Esc putting the stored
    // value back (EscRestore); true when Event was taken.
    bool HandleKey(QEvent *Event, bool EnterIsTab);
    virtual void EscRestore() { RestoreOrigValue(); }
    // After the control's own handling of a lost focus: the exit, unless only the window lost it.
    void FocusLeft(const QFocusEvent *Event);
    // A focus change that only a list or menu of the control itself made, opening or closing:
    // the control stays the current one. The focus that a closing popup hands on is an arrival
    // when the control had not been entered (a list item picked with the mouse), and a popup of
    // another control takes the focus from this one.
    [[nodiscard]] bool OwnPopupFocus(const QFocusEvent *Event) const;
    void UpdateFocused();

    TZWhenValid FWhenValid = wvOnExit;
    QVariant fOrigValue;
    int FValidatingInProcess = 0;
    bool fExiting = false;
    bool FFocused = false;
    bool FDoTabExit = false;
    Qt::KeyboardModifiers FShiftState;
    bool FEntered = false; // the focus arrived; a focus-out without it is no exit

private:
    QWidget *control_;
};

// Turns Enter (alone or with Shift) into Tab for a control that asks for it; true when it did.
bool EnterAsTab(QWidget *Control, const QKeyEvent *Key, bool EnterIsTab);

// A combo box that moves on with Enter as with Tab, colours itself while focused, while disabled
// and while a required value is missing, validates its value (WhenValid, OnValidate,
// OnExitValidate), puts the stored value back on Esc, can draw its items with the tag painter and
// can open a list wider than itself.
class TZCustomComboBox : public QComboBox, public TZValidation
{
    Q_OBJECT
public:
    explicit TZCustomComboBox(QWidget *AOwner = nullptr);
    ~TZCustomComboBox() override;

    [[nodiscard]] bool EnterIsTab() const { return FEnterIsTab; }
    void SetEnterIsTab(bool Value) { FEnterIsTab = Value; }
    [[nodiscard]] bool DoTabExit() const { return FDoTabExit; }
    [[nodiscard]] bool Required() const { return FRequired; }
    void SetRequired(bool Value);
    [[nodiscard]] QColor FocusedColor() const { return FFocusedColor; }
    [[nodiscard]] QColor RequiredColor() const { return FRequiredColor; }
    [[nodiscard]] QColor DisabledColor() const { return FDisabledColor; }
    // Index 1 FocusedColor, 2 RequiredColor, 3 DisabledColor.
    void SetStateColor(int Index, const QColor &Value);
    [[nodiscard]] bool HideSel() const { return FHideSel; }
    void SetHideSel(bool Value);
    [[nodiscard]] bool HtmlTextDraw() const { return FHtmlTextDraw; }
    void SetHtmlTextDraw(bool Value);
    [[nodiscard]] int DropWidth() const { return FDropWidth; }
    void SetDropWidth(int Value);
    [[nodiscard]] bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }

    // The control's colour: the edit field's, or the face of a drop-down list.
    [[nodiscard]] QColor Color() const;
    void SetColor(const QColor &Value);

    [[nodiscard]] QString Text() const { return currentText(); }
    // Sets the text (a drop-down list selects the first item equal to it, or none) and stores it.
    void SetText(const QString &Value) { SetTextValue(Value, true); }
    void SetTextValue(const QString &Value, bool StoreOrig);
    [[nodiscard]] int ItemIndex() const { return currentIndex(); }
    // Selects an item and stores the value.
    void SetItemIndex(int Index);
    [[nodiscard]] QString PlainItems(int Index) const;

    TZExitValidateEvent OnExitValidate;

    void showPopup() override;

protected:
    bool GetValue(QVariant &Value, QString &ErrorText) override;
    bool ExitValidateAndReport() override;
    virtual bool ExitValidate(QString &ErrorText);
    void StoreOrigValue() override;
    void RestoreOrigValue() override;
    bool ValueChanged() override;
    QVariant ReportedValue() override { return Text(); }
    void EscRestore() override;

    bool event(QEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    void UpdateFocusColor(bool Focused);
    void RequiredColorize();
    void ApplyColor(const QColor &Value);

    bool FEnterIsTab = true;
    bool FRequired = false;
    QColor FFocusedColor;
    QColor FRequiredColor;
    QColor FBeforeFocusColor;
    QColor FDisabledColor;
    bool FHideSel = false;
    bool FHtmlTextDraw = false;
    int FDropWidth = 0;
    bool FAutoSelect = false;
    QColor FDefaultColor; // the control's colour as created
    bool fChanging = false;
};

class TZComboBox : public TZCustomComboBox
{
    Q_OBJECT
public:
    using TZCustomComboBox::TZCustomComboBox;
};
