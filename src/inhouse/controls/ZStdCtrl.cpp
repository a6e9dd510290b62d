/*
 * Shared machinery of the in-house controls: one Fusion style for all of them, Enter-as-Tab
 * handling, the TZValidation validate/exit/Escape cycle, and a combo box built on these with state
 * colours and tag-painted items. TZValidation is driven by its control's overrides: event() feeds
 * HandleKey, focusInEvent sets FEntered, and focusOutEvent calls FocusLeft, which runs DoExit,
 * then Validate with GetValue and OnValidate, and on success StoreOrigValue. The stored value is
 * what ValueChanged compares against and what Escape restores; a refused exit puts the focus back
 * on the control.
 */
#include "inhouse/controls/ZStdCtrl.h"

#include "inhouse/controls/uZColors.h"
#include "inhouse/controls/uZTagPainter.h"
#include "platform/gui/msgbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {

// Only these modifiers count, so the keypad flag that Enter on the number pad carries is ignored
// and it acts as plain Enter.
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
    // With AnyShiftState any combination turns Enter into Tab; without it only plain Enter or
    // Shift+Enter do.
    return FAnyShiftState || held == Qt::NoModifier || held == Qt::ShiftModifier;
}

bool TZEnterTabButton::event(QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // Recorded on every press so OnTabExit reports the modifiers of the key that actually left
        // the control.
        FShiftState = key->modifiers() & ShiftKeys;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab itself is left to the base class to move the focus; the flag only marks the
            // coming focus loss as a Tab exit.
            FDoTabExit = true;
        } else if (IsEnter(key) && EnterBecomesTab(key->modifiers())) {
            FDoTabExit = true;
            // Shift+Enter moves backwards; returning true keeps the button from being clicked by
            // this Enter.
            focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    } else if (Event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // The press was consumed above, so its release is consumed too.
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
    // Cleared so a later focus loss by mouse is not reported as a Tab exit.
    FDoTabExit = false;
}

// Enter stays an ordinary Enter on this button.
TZButton::TZButton(QWidget *AOwner) : TZEnterTabButton(AOwner, false, false) {}

// Enter moves the focus here with any modifiers held.
TZBitBtn::TZBitBtn(QWidget *AOwner) : TZEnterTabButton(AOwner, true, true) {}

// One style instance per application, found by object name among qApp's direct children, made on
// first use and owned by qApp so it outlives every control that uses it.
QStyle *ZControlStyle()
{
    static const QString Name = QStringLiteral("ZControlStyle");
    auto *style = qApp->findChild<QStyle *>(Name, Qt::FindDirectChildrenOnly);
    if (style == nullptr) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        style->setObjectName(Name);
        style->setParent(qApp);
    }
    return style;
}

bool EnterAsTab(QWidget *Control, const QKeyEvent *Key, bool EnterIsTab)
{
    if (!EnterIsTab || !IsEnter(Key))
        return false;
    const Qt::KeyboardModifiers held = Key->modifiers() & ShiftKeys;
    if (held != Qt::NoModifier && held != Qt::ShiftModifier)
        return false;
    // Shift+Enter becomes Backtab carrying Shift; the synthetic Tab is sent synchronously, so the
    // control's own Tab handling, including marking a Tab exit, runs before this returns. Ctrl or
    // Alt with Enter returns false and the key is handled normally.
    QKeyEvent tab(QEvent::KeyPress, held == Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, held);
    QCoreApplication::sendEvent(Control, &tab);
    return true;
}

// ---- validation ----

bool TZValidation::ValidateAndReport()
{
    QString errorText;
    if (Validate(errorText))
        return true;
    return Refuse(errorText);
}

bool TZValidation::Refuse(const QString &ErrorText)
{
    // Focus is moved back only when the control can take it.
    if (control_->isEnabled() && control_->isVisible() && control_->focusPolicy() != Qt::NoFocus)
        control_->setFocus(Qt::OtherFocusReason);
    if (OnError)
        OnError(control_, ReportedValue(), ErrorText);
    else if (!ErrorText.isEmpty())
        platform::msgbox::show(ErrorText, QGuiApplication::applicationDisplayName());
    return false;
}

bool TZValidation::Validate(QString &ErrorText)
{
    // The counter stays raised through GetValue and OnValidate so UpdateFocused ignores focus
    // changes these cause, such as a message box; the guard lowers it on every path out,
    // exceptions included.
    ++FValidatingInProcess;
    const auto done = qScopeGuard([this] { --FValidatingInProcess; });
    bool result = false;
    try {
        QVariant value;
        try {
            result = GetValue(value, ErrorText);
        } catch (const std::exception &e) {
            result = false;
            // The exception's text is used only when GetValue had not already written one.
            if (ErrorText.isEmpty())
                ErrorText = QString::fromUtf8(e.what());
        }
        if (result && OnValidate) {
            bool error = false;
            try {
                OnValidate(control_, value, ErrorText, error);
            } catch (...) {
                // A throwing handler counts as a refusal, with whatever text it set.
                error = true;
            }
            result = !error;
        }
        if (result)
            StoreOrigValue();
    } catch (...) {
        result = false;
    }
    return result;
}

bool TZValidation::ValidationDue()
{
    switch (FWhenValid) {
    case wvAlways:
        return true;
    case wvOnEditing:
    case wvOnEdit:
    case wvOnExit:
        return ValueChanged();
    case wvNone:
        break;
    }
    return false;
}

void TZValidation::DoChange()
{
    // In wvOnEditing every change is validated, and a refused change withholds OnChange.
    if (FWhenValid == wvOnEditing && !ValidateAndReport())
        return;
    if (OnChange)
        OnChange(control_);
}

bool TZValidation::DoExit()
{
    fExiting = true;
    // Short-circuits: ExitValidateAndReport runs only once the regular validation passed or was
    // not due.
    if ((ValidationDue() && !ValidateAndReport()) || !ExitValidateAndReport()) {
        fExiting = false;
        FDoTabExit = false; // the exit did not happen; a later one says how it is left
        control_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (OnExit)
        OnExit(control_);
    if (fExiting) {
        control_->update();
        // OnTabExit follows OnExit, and only while fExiting is still set after OnExit has run.
        if (FDoTabExit && OnTabExit)
            OnTabExit(control_, FShiftState);
    }
    FDoTabExit = false;
    return true;
}

bool TZValidation::HandleKey(QEvent *Event, bool EnterIsTab)
{
    switch (Event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(Event);
        FShiftState = key->modifiers() & ShiftKeys;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            FDoTabExit = true;
        if (EnterAsTab(control_, key, EnterIsTab))
            return true;
        // Escape restores only a changed value; an unchanged one passes on, so the dialog can
        // still act on it.
        if (key->key() == Qt::Key_Escape && control_->isEnabled() && ValueChanged()) {
            EscRestore();
            return true; // taken here, not by the dialog around
        }
        return false;
    }
    case QEvent::KeyRelease:
        return EnterIsTab && IsEnter(static_cast<QKeyEvent *>(Event)); // released as Tab
    case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape && control_->isEnabled() &&
            ValueChanged()) {
            // Accepting the override keeps any Escape shortcut from taking the key, so it arrives
            // here as a KeyPress.
            Event->accept();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TZValidation::FocusLeft(const QFocusEvent *Event)
{
    UpdateFocused();
    // FEntered is cleared before DoExit, so one entry gives at most one exit even if the exit
    // moves the focus again.
    if (Event->reason() == Qt::ActiveWindowFocusReason || !FEntered)
        return; // the window lost the focus; the control stays the current one
    FEntered = false;
    (void)DoExit();
}

bool TZValidation::OwnPopupFocus(const QFocusEvent *Event) const
{
    // Focus returning from the control's own popup is not a new entry while the control is still
    // entered.
    if (Event->gotFocus())
        return Event->reason() == Qt::PopupFocusReason && FEntered;
    // The popup is a window of its own: its parents lead to the control.
    for (const QWidget *w = QApplication::activePopupWidget(); w != nullptr; w = w->parentWidget())
        if (w == control_)
            return true;
    return false;
}

void TZValidation::UpdateFocused()
{
    if (FValidatingInProcess > 0)
        return;
    // A control in an inactive window does not count as focused; OnFocusChanged fires only on a
    // change.
    const bool focused = control_->hasFocus() && QApplication::activeWindow() != nullptr;
    if (focused == FFocused)
        return;
    FFocused = focused;
    if (OnFocusChanged)
        OnFocusChanged(control_);
}

// ---- combo box ----

namespace {

// Paints the items of a combo box with the tag painter.
class TagItemDelegate : public QStyledItemDelegate
{
public:
    // Parented to the combo box, so it is deleted with it.
    explicit TagItemDelegate(TZCustomComboBox *Combo) : QStyledItemDelegate(Combo), combo_(Combo) {}

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        if (!combo_->HtmlTextDraw()) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        const bool selected = Option.state.testFlag(QStyle::State_Selected);
        TCanvas canvas(Option.font, Option.palette, Painter);
        canvas.BrushColor = Option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        canvas.FontColor = Option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // The painter belongs to the list view and paints the following items too, so its state is
        // put back.
        Painter->save();
        ItemHtDraw(&canvas, Option.rect, Option.state, Index.data(Qt::DisplayRole).toString(),
                   combo_->HideSel(), false);
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        if (!combo_->HtmlTextDraw())
            return QStyledItemDelegate::sizeHint(Option, Index);
        TCanvas canvas(Option.font, Option.palette);
        QRect rect;
        ItemHtRect(&canvas, QRect(0, 0, 0, 0), QStyle::State_None, Index.data(Qt::DisplayRole).toString(),
                   false, false, rect);
        // Measured on one line; at least 1x1 so an empty item still gets a row.
        return rect.size().expandedTo(QSize(1, 1));
    }

private:
    TZCustomComboBox *combo_;
};

// A colour value or a system colour, the latter taken from the default palette.
QColor PaletteColor(TColor Color)
{
    return ColorToQColor(Color, QPalette());
}

} // namespace

TZCustomComboBox::TZCustomComboBox(QWidget *AOwner)
    : QComboBox(AOwner), TZValidation(this), FFocusedColor(PaletteColor(0x00C1FFFF)),
      FRequiredColor(PaletteColor(clYellow)), FDisabledColor(PaletteColor(clSilver))
{
    setStyle(ZControlStyle());
    FBeforeFocusColor = Color();
    FDefaultColor = FBeforeFocusColor;
    // Programmatic changes set fChanging and so never reach DoChange; a non-editable box reports
    // user picks, an editable one its text edits.
    connect(this, &QComboBox::activated, this, [this] {
        if (!isEditable() && !fChanging)
            DoChange();
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (isEditable() && !fChanging)
            DoChange();
    });
    connect(this, &QComboBox::currentTextChanged, this, [this] { RequiredColorize(); });
}

TZCustomComboBox::~TZCustomComboBox() = default;

QColor TZCustomComboBox::Color() const
{
    // An editable box paints its field with Base, a non-editable one with Button, so the colour
    // lives in the role that is shown.
    return palette().color(isEditable() ? QPalette::Base : QPalette::Button);
}

void TZCustomComboBox::SetColor(const QColor &Value)
{
    QPalette p = palette();
    p.setColor(isEditable() ? QPalette::Base : QPalette::Button, Value);
    setPalette(p);
}

void TZCustomComboBox::ApplyColor(const QColor &Value)
{
    // Avoids setPalette, and the palette change it sends, when nothing changes.
    if (Color() != Value)
        SetColor(Value);
}

void TZCustomComboBox::SetRequired(bool Value)
{
    if (FRequired == Value)
        return;
    FRequired = Value;
    if (Value) {
        if (Text().isEmpty())
            ApplyColor(FRequiredColor);
    } else if (Color() != FDefaultColor) {
        ApplyColor(FBeforeFocusColor);
    }
}

void TZCustomComboBox::SetStateColor(int Index, const QColor &Value)
{
    // Index 1 is the focused colour, 2 the required colour, 3 the disabled colour; others are
    // ignored.
    switch (Index) {
    case 1:
        if (FFocusedColor == Value)
            return;
        FFocusedColor = Value;
        update();
        if (hasFocus())
            ApplyColor(Value);
        break;
    case 2:
        if (FRequiredColor == Value)
            return;
        FRequiredColor = Value;
        if (Text().isEmpty() && FRequired)
            ApplyColor(Value);
        break;
    case 3:
        if (FDisabledColor == Value)
            return;
        FDisabledColor = Value;
        if (!isEnabled())
            ApplyColor(Value);
        break;
    default:
        break;
    }
}

void TZCustomComboBox::SetHideSel(bool Value)
{
    FHideSel = Value;
    update();
}

void TZCustomComboBox::SetHtmlTextDraw(bool Value)
{
    if (FHtmlTextDraw == Value)
        return;
    FHtmlTextDraw = Value;
    // Installed once and kept when drawing is switched off again; the delegate then falls back to
    // plain painting.
    if (Value && dynamic_cast<TagItemDelegate *>(itemDelegate()) == nullptr)
        setItemDelegate(new TagItemDelegate(this)); // owned by this combo box
    update();
}

void TZCustomComboBox::SetDropWidth(int Value)
{
    FDropWidth = Value;
}

void TZCustomComboBox::SetTextValue(const QString &Value, bool StoreOrig)
{
    // The rollback restores fChanging on every exit, so the signals raised by the calls below
    // never trigger DoChange.
    const QScopedValueRollback<bool> changing(fChanging, true);
    if (isEditable())
        setEditText(Value);
    else
        setCurrentIndex(Value.isEmpty() ? -1 : findText(Value, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (StoreOrig)
        StoreOrigValue();
}

void TZCustomComboBox::SetItemIndex(int Index)
{
    {
        const QScopedValueRollback<bool> changing(fChanging, true);
        setCurrentIndex(Index);
    }
    // Outside the inner scope, so fChanging is already restored when the value is stored.
    StoreOrigValue();
}

QString TZCustomComboBox::PlainItems(int Index) const
{
    return ItemHtPlain(itemText(Index));
}

bool TZCustomComboBox::GetValue(QVariant &Value, QString &ErrorText)
{
    Q_UNUSED(ErrorText);
    // Never refuses: the value is the current text.
    Value = Text();
    return true;
}

bool TZCustomComboBox::ExitValidate(QString &ErrorText)
{
    if (!OnExitValidate)
        return true;
    bool error = false;
    try {
        OnExitValidate(this, ErrorText, error);
    } catch (...) {
        error = true;
    }
    return !error;
}

bool TZCustomComboBox::ExitValidateAndReport()
{
    QString errorText;
    if (ExitValidate(errorText))
        return true;
    return Refuse(errorText);
}

void TZCustomComboBox::StoreOrigValue()
{
    fOrigValue = Text();
}

void TZCustomComboBox::RestoreOrigValue()
{
    SetTextValue(fOrigValue.toString(), true);
}

bool TZCustomComboBox::ValueChanged()
{
    return QVariant(Text()) != fOrigValue;
}

bool TZCustomComboBox::event(QEvent *Event)
{
    // Keys taken by HandleKey never reach QComboBox.
    return HandleKey(Event, FEnterIsTab) || QComboBox::event(Event);
}

void TZCustomComboBox::EscRestore()
{
    RestoreOrigValue();
    if (lineEdit() != nullptr)
        lineEdit()->selectAll();
}

void TZCustomComboBox::focusInEvent(QFocusEvent *Event)
{
    QComboBox::focusInEvent(Event);
    // Moving to or from the own drop-down list is neither an entry nor an exit.
    if (OwnPopupFocus(Event))
        return;
    FEntered = true;
    if (lineEdit() != nullptr) {
        if (FAutoSelect) {
            lineEdit()->selectAll();
        } else {
            lineEdit()->deselect();
            lineEdit()->setCursorPosition(0);
        }
    }
    UpdateFocusColor(true);
    UpdateFocused();
}

void TZCustomComboBox::focusOutEvent(QFocusEvent *Event)
{
    QComboBox::focusOutEvent(Event);
    if (OwnPopupFocus(Event))
        return;
    UpdateFocusColor(false);
    FocusLeft(Event);
}

void TZCustomComboBox::UpdateFocusColor(bool Focused)
{
    if (Focused) {
        // The required colour is never kept as the pre-focus colour, so leaving a filled field
        // does not bring the required colour back.
        if (Color() != FRequiredColor)
            FBeforeFocusColor = Color();
        ApplyColor(FFocusedColor);
    } else if (!isEnabled()) {
        ApplyColor(FDisabledColor);
    } else if (FRequired && Text().isEmpty()) {
        ApplyColor(FRequiredColor);
    } else {
        ApplyColor(FBeforeFocusColor);
    }
}

void TZCustomComboBox::RequiredColorize()
{
    // While Required, every text change switches between the required colour and the focused
    // colour.
    if (FRequired)
        ApplyColor(Text().isEmpty() ? FRequiredColor : FFocusedColor);
}

void TZCustomComboBox::changeEvent(QEvent *Event)
{
    QComboBox::changeEvent(Event);
    if (Event->type() != QEvent::EnabledChange)
        return;
    if (!isEnabled())
        ApplyColor(FDisabledColor);
    else if (isVisible())
        UpdateFocusColor(hasFocus());
}

void TZCustomComboBox::showEvent(QShowEvent *Event)
{
    QComboBox::showEvent(Event);
    // A DropWidth of 0 takes the box's width at its first show, and is then kept.
    if (FDropWidth == 0)
        FDropWidth = width();
}

void TZCustomComboBox::showPopup()
{
    update();
    view()->setMinimumWidth(FDropWidth);
    QComboBox::showPopup();
}

void TZCustomComboBox::paintEvent(QPaintEvent *Event)
{
    if (!FHtmlTextDraw || isEditable()) {
        QComboBox::paintEvent(Event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = option.currentText;
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    TCanvas canvas(font(), palette(), &painter);
    canvas.BrushClear = true;
    canvas.FontColor = palette().color(QPalette::ButtonText);
    field.setTop(field.top() + (field.height() - canvas.LineHeight()) / 2);
    ItemHtDraw(&canvas, field, QStyle::State_None, text, FHideSel, false);
}
