/*
 * Builds and runs the in-house message dialog. DecodeMsgPar splits one flag word into a dialog
 * type, a button set, a default button and a sound. CreateMessageDialog sizes a fixed-size
 * TMessageForm from its font's average character size and the screen, then places an icon, the
 * message, an optional check box and a row of TZButtons whose clicks end the dialog with their
 * result. The message is shown in a TZLabel, or in a scrolling plain view when it is too tall.
 * ZMessageBox builds such a form, lets the platform message-box hook answer first, and otherwise
 * runs it modally; YesNoMsgDlg asks a yes/no question through it.
 */
#include "inhouse/controls/uZDialogs.h"

#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZLabel.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "inhouse/controls/uZTagPainter.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/msgbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>

#include <array>
#include <cmath>

namespace {

enum DialogType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

struct ButtonRow
{
    const char *name;
    const char *caption;
    // The value the dialog ends with when this button is clicked. 0 means the click is not
    // connected and does not close the dialog.
    int modalResult;
};

// In the order of creation and placement.
constexpr std::array<ButtonRow, 12> ButtonRows{{
    {"Yes", "&Ano", 6},
    {"No", "&Ne", 7},
    {"OK", "OK", 1},
    {"Cancel", "Storno", 2},
    {"Abort", "&Přerušit", 3},
    {"Retry", "&Opakovat", 4},
    {"Ignore", "&Ignorovat", 5},
    {"All", "&Vše", 12},
    {"NoToAll", "N&e pro všechny", 13},
    {"YesToAll", "Ano pro &všechny", 14},
    {"Help", "Nápověda", 0},
    {"Close", "Zavřít", 0},
}};
// Indexes into ButtonRows and ButtonSet; the order must match the rows above.
enum ButtonIndex {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};

using ButtonSet = std::array<bool, ButtonRows.size()>;

struct Decoded
{
    ButtonSet buttons{};
    DialogType type = mtCustom;
    // 1-based position among the buttons actually created, in ButtonRows order; 0 means none.
    int defaultButtonId = 0;
    TWAVType wav = wavDefault;
};

// The 0xF0 bits pick the type and sound, the 0x0F bits the button set, 0xF00 the default button,
// and 0xF000 equal to 0x4000 adds Help. Unknown type or set bits leave mtCustom or no buttons. For
// example, 0x124 gives a confirmation with Yes and No and default id 2, which is No, the second
// button created.
Decoded DecodeMsgPar(int Params)
{
    Decoded d;
    switch (Params & 0xF0) {
    case 0x30:
        d.type = mtWarning;
        d.wav = wavExclamation;
        break;
    case 0x10:
        d.type = mtError;
        d.wav = wavAsterisk;
        break;
    case 0x40:
        d.type = mtInformation;
        d.wav = wavExclamation;
        break;
    case 0x20:
        d.type = mtConfirmation;
        d.wav = wavQuestion;
        break;
    default:
        break;
    }
    switch (Params & 0x0F) {
    case 0:
        d.buttons[mbOK] = true;
        break;
    case 1:
        d.buttons[mbOK] = d.buttons[mbCancel] = true;
        break;
    case 2:
        d.buttons[mbAbort] = d.buttons[mbRetry] = d.buttons[mbIgnore] = true;
        break;
    case 3:
        d.buttons[mbYes] = d.buttons[mbNo] = d.buttons[mbCancel] = true;
        break;
    case 4:
        d.buttons[mbYes] = d.buttons[mbNo] = true;
        break;
    case 5:
        d.buttons[mbRetry] = d.buttons[mbCancel] = true;
        break;
    default:
        break;
    }
    if ((Params & 0xF000) == 0x4000)
        d.buttons[mbHelp] = true;
    const int defaultBits = Params & 0xF00;
    // 0x000 to 0x300 map to ids 1 to 4; larger values give 0, so no button gets the focus in
    // showEvent.
    d.defaultButtonId = defaultBits <= 0x300 ? defaultBits / 0x100 + 1 : 0;
    return d;
}

QString TypeTitle(DialogType Type)
{
    switch (Type) {
    case mtWarning:
        return QStringLiteral("Varování");
    case mtError:
        return QStringLiteral("Chyba");
    case mtInformation:
        return QStringLiteral("Informace");
    case mtConfirmation:
        return QStringLiteral("Potvrzení");
    case mtCustom:
        break;
    }
    // A custom dialog is titled with the application's display name.
    return QGuiApplication::applicationDisplayName();
}

QStyle::StandardPixmap TypeIcon(DialogType Type)
{
    switch (Type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

// a × b / c, rounded half away from zero.
int MulDiv(int A, int B, int C)
{
    // Computed in double, so A times B cannot overflow int. Callers divide only by 4 or 8.
    return static_cast<int>(std::lround(static_cast<double>(A) * B / C));
}

// A caption as drawn: "&" marks the mnemonic, "&&" is one "&".
QString WithoutMnemonic(const QString &Caption)
{
    QString shown = Caption;
    // "&&" is parked as \x01 while single marks are removed, then turned back into one "&", so
    // "N&e" becomes "Ne" and "A&&B" becomes "A&B".
    return shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The width of each button row, measured by the first dialog that shows it and kept for the life
// of the program (main thread only).
std::array<int, ButtonRows.size()> &ButtonWidths()
{
    // A width is measured with the font of the first dialog that needs it, and later dialogs with
    // another font reuse it.
    static std::array<int, ButtonRows.size()> widths{};
    return widths;
}

const QString Divider = QString(27, QLatin1Char('-')) + QStringLiteral("\r\n");

} // namespace

// The average width is the advance of all 52 ASCII letters divided by 52, truncated; the height is
// the font's full line height.
QSize GetAveCharSize(const QFontMetrics &Metrics)
{
    QString letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c)
        letters += QLatin1Char(c);
    return {Metrics.horizontalAdvance(letters) / 52, Metrics.height()};
}

QWidget *ApplicationMainForm()
{
    // The first top-level widget whose MainFormProperty is true, in the order Qt lists them;
    // nullptr when none has it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->property(MainFormProperty).toBool())
            return w;
    }
    return nullptr;
}

TMessageForm::TMessageForm(QWidget *AOwner) : QDialog(AOwner)
{
    setFont(QApplication::font());
    setLayoutDirection(QGuiApplication::layoutDirection());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setStyle(ZControlStyle());
}

TMessageForm::~TMessageForm() = default;

// The text uses CRLF line ends and 27-dash dividers around the title, the message with its tags
// stripped, and the button captions. Every "&" is removed from the captions, and each caption is
// followed by three spaces.
QString TMessageForm::ClipboardText() const
{
    QString buttons;
    for (const TZButton *b : buttons_)
        buttons += QString(b->text()).remove(QLatin1Char('&')) + QStringLiteral("   ");
    const QString crlf = QStringLiteral("\r\n");
    return Divider + windowTitle() + crlf + Divider +
           ItemHtPlain(MainMsg != nullptr ? MainMsg->Caption() : QString()) + crlf + Divider + buttons +
           crlf + Divider;
}

bool TMessageForm::CopyKey(const QKeyEvent *Event)
{
    // Keypad and other modifiers are masked out, so only Ctrl alone with C counts; Ctrl+Shift+C
    // passes through.
    const Qt::KeyboardModifiers held =
        Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (Event->key() != Qt::Key_C || held != Qt::ControlModifier)
        return false;
    QApplication::beep();
    platform::clipboard::setText(ClipboardText());
    return true;
}

bool TMessageForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // CreateMessageDialog installs this filter on every child, so Ctrl+C copies even while a
    // button, the check box or the scrolling view has the focus.
    if (Event->type() == QEvent::KeyPress && CopyKey(static_cast<QKeyEvent *>(Event)))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TMessageForm::keyPressEvent(QKeyEvent *Event)
{
    if (CopyKey(Event))
        return;
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        if (cancelButton_ != nullptr)
            cancelButton_->click();
        return; // without a Cancel role Esc does nothing
    }
    QDialog::keyPressEvent(Event);
}

void TMessageForm::reject()
{
    // Closing the window any other way than a button ends with 2, the same result as the Cancel
    // row.
    done(2);
}

void TMessageForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // DefaultButtonID counts only the buttons created, so the same id can land on a different role
    // in another button set.
    if (DefaultButtonID > 0 && DefaultButtonID <= buttons_.size()) {
        TZButton *b = buttons_[DefaultButtonID - 1];
        if (b->isEnabled() && b->isVisible())
            b->setFocus(Qt::OtherFocusReason);
    }
    switch (WAVType) {
    case wavAsterisk:
    case wavExclamation:
    case wavQuestion:
    case wavDefault:
        // DecodeMsgPar only ever sets these four sounds, so every dialog built by
        // CreateMessageDialog beeps when shown unless WAVType is changed afterwards.
        QApplication::beep(); // the desktop has one bell for every kind
        break;
    default:
        break;
    }
}

std::unique_ptr<TMessageForm> CreateMessageDialog(const TMessageDlgPar &Par)
{
    const Decoded decoded = DecodeMsgPar(Par.Params);
    auto form = std::make_unique<TMessageForm>();
    form->DefaultButtonID = decoded.defaultButtonId;
    form->WAVType = decoded.wav;
    const QFontMetrics metrics(form->font());

    const QSize ave = GetAveCharSize(metrics);
    // Horizontal sizes are in quarters and vertical sizes in eighths of the average character.
    // With an average width of 7, hMargin is 14, hSpacing is lround(17.5) = 18 and the minimum
    // button width is lround(87.5) = 88.
    const int hMargin = MulDiv(8, ave.width(), 4);
    const int vMargin = MulDiv(8, ave.height(), 8);
    const int hSpacing = MulDiv(10, ave.width(), 4);
    int vSpacing = MulDiv(10, ave.height(), 8);
    int buttonWidth = MulDiv(50, ave.width(), 4);
    int buttonCount = 0;
    for (std::size_t i = 0; i < ButtonRows.size(); ++i) {
        if (!decoded.buttons[i])
            continue;
        ++buttonCount;
        int &cached = ButtonWidths()[i];
        if (cached == 0)
            cached = metrics.horizontalAdvance(WithoutMnemonic(QString::fromUtf8(ButtonRows[i].caption))) + 8;
        buttonWidth = std::max(buttonWidth, cached);
    }
    const int buttonHeight = buttonCount > 0 ? MulDiv(14, ave.height(), 8) : 0;
    const int buttonSpacing = MulDiv(4, ave.width(), 4);

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen != nullptr ? screen->geometry().size() : QSize(800, 600);
    // The message may wrap at six tenths of the screen width: 1920 / 10 * 6 = 1152.
    QRect textRect(0, 0, screenSize.width() / 10 * 6, 0);
    // A text taller than two thirds of the work area scrolls in a view of that height, so that the
    // dialog and its buttons stay on screen. Its line count tells at once when a text is far too
    // tall, without laying it all out.
    const int maxTextHeight =
        (screen != nullptr ? screen->availableGeometry().height() : screenSize.height()) * 2 / 3;
    // A quick estimate: with a line spacing of 16 and a work area 900 high, the limit is 600, so a
    // message of 38 lines or more scrolls without being measured.
    bool scrolled =
        (Par.Message.count(QLatin1Char('\n')) + 1) * qint64(metrics.lineSpacing()) > maxTextHeight;
    if (!scrolled) {
        if (ContHtmlSyntax(Par.Message)) {
            TCanvas canvas(form->font(), form->palette());
            QRect measured;
            ItemHtRect(&canvas, textRect, QStyle::State_None, Par.Message, false, true, measured);
            // Two extra pixels are added to the width of a tagged text as laid out by ItemHtRect.
            textRect = QRect(0, 0, measured.width() + 2, measured.height());
        } else {
            const QRect measured =
                metrics.boundingRect(textRect, Qt::TextWordWrap | Qt::TextExpandTabs, Par.Message);
            textRect = QRect(0, 0, measured.width(), measured.height());
        }
        scrolled = textRect.height() > maxTextHeight;
    }
    QSize textArea = textRect.size();
    QString scrolledText;
    if (scrolled) {
        // shown without its tags, line by line
        QStringList lines =
            QString(Par.Message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
        int widest = 0;
        for (QString &line : lines) {
            if (ContHtmlSyntax(line))
                line = ItemHtPlain(line);
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        scrolledText = lines.join(u'\n');
        const int chrome = form->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 10;
        // The view is as wide as the widest plain line, but no wider than the wrap width, plus
        // room for a scroll bar and 10 pixels; its height is the full limit.
        textArea = QSize(std::min(widest, textRect.width()) + chrome, maxTextHeight);
    }
    const bool hasIcon = decoded.type != mtCustom;
    // With an icon, the 32-pixel image and hSpacing come before the text.
    const int iconWidth = textArea.width() + (hasIcon ? 32 + hSpacing : 0);
    const int iconHeight = hasIcon ? std::max(textArea.height(), 32) : textArea.height();
    const int groupWidth =
        buttonCount > 0 ? buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing : 0;
    if (Par.CheckBox1)
        vSpacing += 26;
    const int clientWidth = std::max(iconWidth, groupWidth) + 2 * hMargin;
    const int clientHeight = iconHeight + buttonHeight + vSpacing + 2 * vMargin;
    form->setFixedSize(clientWidth, clientHeight);
    // Centred on the whole primary screen, not on its work area or on any owner window.
    form->move(screenSize.width() / 2 - clientWidth / 2, screenSize.height() / 2 - clientHeight / 2);

    if (decoded.type != mtCustom || !Par.Caption.isEmpty())
        form->setWindowTitle(!Par.Caption.isEmpty() ? Par.Caption : TypeTitle(decoded.type));
    else
        form->setWindowTitle(QGuiApplication::applicationDisplayName());

    if (hasIcon) {
        auto *image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(hMargin, vMargin, 32, 32);
        image->setPixmap(form->style()->standardIcon(TypeIcon(decoded.type)).pixmap(32, 32));
    }

    auto *label = new TZLabel(form.get());
    label->setObjectName(QStringLiteral("Message"));
    if (scrolled)
        label->SetAutoSize(false); // not shown: measuring the whole text would only cost time
    label->setWordWrap(true);
    label->SetCaption(Par.Message);
    // With an icon, labelLeft is hMargin + 32 + hSpacing; without one it is hMargin. A
    // right-to-left layout mirrors it inside the client width.
    int labelLeft = iconWidth - textArea.width() + hMargin;
    if (form->layoutDirection() == Qt::RightToLeft)
        labelLeft = clientWidth - labelLeft - textArea.width();
    if (scrolled) {
        // The label keeps the message (the clipboard copy tells it); a plain view shows it, as
        // only the lines in sight are laid out and painted.
        label->hide();
        auto *view = new QPlainTextEdit(form.get());
        view->setObjectName(QStringLiteral("MessageScroll"));
        view->setReadOnly(true);
        view->setFrameShape(QFrame::NoFrame);
        view->setFocusPolicy(Qt::ClickFocus); // Enter, Esc and Tab stay with the buttons
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, form->palette().color(QPalette::Window));
        view->setPalette(palette);
        view->setPlainText(scrolledText);
        view->setGeometry(labelLeft, vMargin, textArea.width(), textArea.height());
    } else {
        label->setGeometry(labelLeft, vMargin, textRect.width(), textRect.height());
    }
    form->MainMsg = label;

    // The default is OK if present, else Yes, else Retry. With a set that has none of these, no
    // button is made default.
    const int defaultRole = decoded.buttons[mbOK] ? mbOK : decoded.buttons[mbYes] ? mbYes : mbRetry;
    // The Esc role is Cancel if present, else No, else OK. Abort/Retry/Ignore has none of them, so
    // Esc does nothing there.
    const int cancelRole = decoded.buttons[mbCancel] ? mbCancel : decoded.buttons[mbNo] ? mbNo : mbOK;
    const int buttonTop = iconHeight + vMargin + vSpacing;
    int left = (clientWidth - groupWidth) / 2;
    for (std::size_t i = 0; i < ButtonRows.size(); ++i) {
        if (!decoded.buttons[i])
            continue;
        const ButtonRow &row = ButtonRows[i];
        auto *button = new TZButton(form.get());
        button->setObjectName(QString::fromUtf8(row.name));
        button->setText(QString::fromUtf8(row.caption));
        button->setGeometry(left, buttonTop, buttonWidth, buttonHeight);
        button->setAutoDefault(true);
        if (static_cast<int>(i) == defaultRole)
            button->setDefault(true);
        if (static_cast<int>(i) == cancelRole)
            form->cancelButton_ = button;
        // Each lambda captures its own result, so a button ends the dialog with its row's value;
        // Help and Close stay unconnected.
        const int result = row.modalResult;
        TMessageForm *dialog = form.get();
        if (result != 0)
            QObject::connect(button, &QPushButton::clicked, dialog,
                             [dialog, result] { dialog->done(result); });
        form->buttons_ << button;
        left += buttonWidth + buttonSpacing;
    }

    if (Par.CheckBox1) {
        auto *check = new TZCheckBox(form.get());
        check->setObjectName(QStringLiteral("CheckBox1"));
        check->setText(Par.CheckBox1Caption);
        check->setChecked(Par.CheckBox1Checked);
        // The check box spans the text column, mirrored on both sides by labelLeft, and sits one
        // button height above the buttons.
        check->setGeometry(labelLeft, buttonTop - buttonHeight, clientWidth - 2 * labelLeft, buttonHeight);
        check->SetFocusedColor(1, form->palette().color(QPalette::Window));
        form->CheckBox = check;
    }
    // This must come last: widgets created after this loop would not get the Ctrl+C filter.
    for (QWidget *child : form->findChildren<QWidget *>())
        child->installEventFilter(form.get());
    return form;
}

int ZMessageBox(const QString &Text, const QString &Caption, int Flags)
{
    TMessageDlgPar par;
    par.Message = Text;
    par.Caption = Caption;
    par.Params = Flags;
    const std::unique_ptr<TMessageForm> form = CreateMessageDialog(par);
    // The form is built before the hook is asked, so the hook sees the title that was actually
    // resolved. When it answers, that value is returned and the dialog is never shown.
    if (const std::optional<int> answer = platform::msgbox::hookAnswer(
            platform::msgbox::Call{Text, form->windowTitle(), static_cast<unsigned>(Flags)}))
        return *answer;
    form->setWindowFlag(Qt::WindowStaysOnTopHint);
    return form->exec();
}

bool YesNoMsgDlg(const QString &Text, const QString &Caption, int Extra)
{
    QString title = Caption;
    if (title.isEmpty()) {
        if (const QWidget *main = ApplicationMainForm())
            title = main->windowTitle();
    }
    // 0x24 adds the confirmation type (0x20) and the Yes/No set (4), so true means the Yes row's
    // result 6. Esc or closing the window gives No or 2, which both count as false.
    return ZMessageBox(Text, title, Extra + 0x24) == 6;
}
