#include "inhouse/controls/ZCheckBox.h"

#include "inhouse/controls/uZColors.h"

#include <QFocusEvent>

int CheckBoxStateToInt(Qt::CheckState State)
{
    switch (State) {
    case Qt::Unchecked:
        return 0;
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        break;
    }
    return -1;
}

Qt::CheckState IntToCheckBoxState(int I)
{
    if (I == 1)
        return Qt::Checked;
    if (I == 0)
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

TZCheckBox::TZCheckBox(QWidget *AOwner)
    : QCheckBox(AOwner), TZValidation(this), FFocusedColor(ColorToQColor(0x00C1FFFF, QPalette()))
{
    setStyle(ZControlStyle());
    FBeforeFocusColor = Color();
    connect(this, &QCheckBox::stateChanged, this, [this] { Click(); });
}

TZCheckBox::~TZCheckBox() = default;

QColor TZCheckBox::Color() const
{
    return palette().color(backgroundRole());
}

void TZCheckBox::SetColor(const QColor &Value)
{
    QPalette p = palette();
    p.setColor(backgroundRole(), Value);
    setPalette(p);
    setAutoFillBackground(true);
}

void TZCheckBox::SetFocusedColor(int Index, const QColor &Value)
{
    if (Index != 1 || FFocusedColor == Value)
        return;
    FFocusedColor = Value;
    update();
    if (hasFocus())
        SetColor(Value);
}

bool TZCheckBox::GetValue(QVariant &Value, QString &ErrorText)
{
    Q_UNUSED(ErrorText);
    Value = CheckBoxStateToInt(checkState());
    return true;
}

void TZCheckBox::StoreOrigValue()
{
    fOrigValue = CheckBoxStateToInt(checkState());
}

void TZCheckBox::RestoreOrigValue()
{
    setCheckState(IntToCheckBoxState(fOrigValue.toInt()));
}

bool TZCheckBox::ValueChanged()
{
    return QVariant(CheckBoxStateToInt(checkState())) != fOrigValue;
}

void TZCheckBox::Click()
{
    DoChange();
    if (OnClick)
        OnClick(this);
}

bool TZCheckBox::event(QEvent *Event)
{
    return HandleKey(Event, FEnterIsTab) || QCheckBox::event(Event);
}

void TZCheckBox::focusInEvent(QFocusEvent *Event)
{
    QCheckBox::focusInEvent(Event);
    // Until a validation has stored a value, the state the user finds is the one Esc returns to
    // and the one a change is measured against.
    if (!fOrigValue.isValid())
        StoreOrigValue();
    if (OwnPopupFocus(Event))
        return;
    FEntered = true;
    FBeforeFocusColor = Color();
    if (Color() != FFocusedColor)
        SetColor(FFocusedColor);
    UpdateFocused();
}

void TZCheckBox::focusOutEvent(QFocusEvent *Event)
{
    QCheckBox::focusOutEvent(Event);
    if (OwnPopupFocus(Event))
        return;
    if (Color() != FBeforeFocusColor)
        SetColor(FBeforeFocusColor);
    FocusLeft(Event);
}
