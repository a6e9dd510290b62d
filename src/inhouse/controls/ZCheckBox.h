#pragma once
// A check box with Enter as Tab, a focus colour, OnTabExit and the validation of the in-house
// input controls (ZStdCtrl.h) applied to its state: 0 unchecked, 1 checked, -1 grayed. The stored
// value that Esc puts back is the state found when the focus first arrives, then the one each
// successful validation accepts.
#include "inhouse/controls/ZStdCtrl.h"

#include <QCheckBox>

[[nodiscard]] int CheckBoxStateToInt(Qt::CheckState State);
[[nodiscard]] Qt::CheckState IntToCheckBoxState(int I);

class TZCheckBox : public QCheckBox, public TZValidation
{
    Q_OBJECT
public:
    explicit TZCheckBox(QWidget *AOwner = nullptr);
    ~TZCheckBox() override;

    [[nodiscard]] bool EnterIsTab() const { return FEnterIsTab; }
    void SetEnterIsTab(bool Value) { FEnterIsTab = Value; }
    [[nodiscard]] QColor FocusedColor() const { return FFocusedColor; }
    // Index 1: the colour while focused.
    void SetFocusedColor(int Index, const QColor &Value);

    // The control's background colour.
    [[nodiscard]] QColor Color() const;
    void SetColor(const QColor &Value);

    // Raised after every change of the state, by the user or the program (after OnChange).
    TNotifyEvent OnClick;

protected:
    bool GetValue(QVariant &Value, QString &ErrorText) override;
    void StoreOrigValue() override;
    void RestoreOrigValue() override;
    bool ValueChanged() override;
    // OnError is told the caption.
    QVariant ReportedValue() override { return text(); }

    bool event(QEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    void Click();

    bool FEnterIsTab = true;
    QColor FFocusedColor;
    QColor FBeforeFocusColor;
};
