/*
 * Shows Windows-style message boxes with QMessageBox. The low four bits of the flags pick the
 * buttons and the default answer, and the next four pick the icon; the default-button and topmost
 * bits then adjust the box. An installed hook is asked first, and its answer is returned without
 * any box appearing. Each button carries a fixed Czech caption and the Windows result it maps back
 * to. A text too tall for the screen is moved into a read-only scrolling view sized from the
 * primary screen's work area.
 */
#include "platform/gui/msgbox.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace platform::msgbox {
namespace {

// A function-local static, so the hook exists on first use. setHook replaces it, and an empty
// std::function counts as no hook.
Hook &currentHook()
{
    static Hook hook;
    return hook;
}

// Pairs a Qt standard button, which only supplies the role, with the Windows result it returns and
// the caption shown on it.
struct ButtonChoice
{
    QMessageBox::StandardButton button;
    int result;
    const char *caption;
};

// Values above MB_RETRYCANCEL, such as 0x6, fall to the single OK button. The order matters:
// show() picks the default button and maps the clicked button back by position in this list.
QList<ButtonChoice> buttonsFor(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK, "OK"}, {QMessageBox::Cancel, IDCANCEL, "Storno"}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT, "Přerušit"},
                {QMessageBox::Retry, IDRETRY, "Opakovat"},
                {QMessageBox::Ignore, IDIGNORE, "Ignorovat"}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES, "Ano"},
                {QMessageBox::No, IDNO, "Ne"},
                {QMessageBox::Cancel, IDCANCEL, "Storno"}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES, "Ano"}, {QMessageBox::No, IDNO, "Ne"}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY, "Opakovat"}, {QMessageBox::Cancel, IDCANCEL, "Storno"}};
    default:
        return {{QMessageBox::Ok, IDOK, "OK"}};
    }
}

// Bits 4 to 7 pick the icon: flags 0x34 (MB_YESNO with MB_ICONWARNING) give 0x30, Warning. Any
// other value, such as 0x50, gives no icon.
QMessageBox::Icon iconFor(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The share of the work area a box's text may take; the rest is left to the title, the icon and
// the buttons.
constexpr int kTextShareOfHeight = 2; // thirds
constexpr int kTextShareOfWidth = 6;  // tenths

// A text that would make the box taller than the work area is shown in a scrolling view of
// bounded size in place of the box's label, so that the whole box and its buttons stay on screen.
void FitTextToScreen(QMessageBox &box, const QString &text)
{
    // When the screen, the label or the grid layout is not found, the box is left as it is.
    const QScreen *screen = QGuiApplication::primaryScreen();
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (screen == nullptr || label == nullptr || grid == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // Example: a 1920 by 1080 work area allows 1152 pixels of text width and 720 of height.
    const int maxWidth = area.width() * kTextShareOfWidth / 10;
    const int maxHeight = area.height() * kTextShareOfHeight / 3;
    const QFontMetrics metrics(label->font());
    // CR LF is folded to LF before splitting, so a Windows line break counts as one line, not two.
    const QStringList lines =
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    int widest = 0;
    qint64 height = 0;
    for (const QString &line : lines) {
        const int width = metrics.horizontalAdvance(line);
        widest = std::max(widest, width);
        height += qint64(metrics.lineSpacing()) * std::max(1, (width + maxWidth - 1) / std::max(maxWidth, 1));
    }
    // A text that fits keeps the ordinary label.
    if (height <= maxHeight)
        return;
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    // The view takes the label's grid cell and span, so it sits where the text was.
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    auto *view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("ScrolledText"));
    view->setReadOnly(true);
    view->setFocusPolicy(Qt::ClickFocus); // Enter, Esc and Tab stay with the buttons
    view->setFrameShape(QFrame::NoFrame);
    view->setPlainText(lines.join(u'\n'));
    QPalette palette = view->palette();
    // Painting the base with the box's window colour makes the view look like the label it
    // replaces.
    palette.setColor(QPalette::Base, box.palette().color(QPalette::Window));
    view->setPalette(palette);
    // Leaves room for the document margin on both sides, the vertical scroll bar and two pixels,
    // so lines up to maxWidth need no horizontal scrolling.
    const int chrome =
        2 * int(view->document()->documentMargin()) + view->verticalScrollBar()->sizeHint().width() + 2;
    view->setMinimumSize(std::min(widest + chrome, maxWidth), maxHeight);
    label->hide(); // it keeps the text: QMessageBox::text() still tells it
    grid->addWidget(view, row, column, rows, columns);
}

} // namespace

// Gives the result of the first entry buttonsFor returns for the same flags. The MB_DEFBUTTON bits
// are not read here.
int defaultAnswer(unsigned flags)
{
    switch (flags & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

void setHook(Hook hook)
{
    currentHook() = std::move(hook);
}

// When a hook is installed, its int is always wrapped, so show() never builds a box.
std::optional<int> hookAnswer(const Call &call)
{
    if (!currentHook())
        return std::nullopt;
    return currentHook()(call);
}

int show(const QString &text, const QString &caption, unsigned flags, QWidget *owner)
{
    if (const std::optional<int> answer = hookAnswer(Call{text, caption, flags}))
        return *answer;

    QMessageBox box(iconFor(flags), caption, text, QMessageBox::NoButton, owner);
    if (owner != nullptr) {
        // Enabled explicitly so the box takes input while its owner is disabled. Over a
        // stay-on-top owner, the box stays on top too and is not hidden beneath it.
        box.setEnabled(true);
        if (owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    const QList<ButtonChoice> choices = buttonsFor(flags);
    QList<QAbstractButton *> buttons;
    for (const ButtonChoice &choice : choices) {
        QPushButton *b = box.addButton(choice.button);
        b->setText(QString::fromUtf8(choice.caption));
        buttons.append(b);
    }
    // MB_DEFBUTTON3 wins over MB_DEFBUTTON2: MB_YESNOCANCEL with MB_DEFBUTTON2 makes "Ne" the
    // default. An index past the end, such as MB_DEFBUTTON3 on a two-button box, leaves Qt's
    // choice.
    const qsizetype def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    if (def < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons[def]));
    // MB_SETFOREGROUND is handled the same way as MB_TOPMOST.
    if (flags & (MB_TOPMOST | MB_SETFOREGROUND))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    FitTextToScreen(box, text);
    box.exec();
    // The buttons were appended in the order of choices, so an index into one is an index into the
    // other.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    if (chosen < 0) // closed with Esc or the title bar: Cancel where there is one, else the only button
        return choices.size() == 1 ? choices[0].result : IDCANCEL;
    return choices[chosen].result;
}

} // namespace platform::msgbox
