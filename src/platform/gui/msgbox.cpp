#include "platform/gui/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform::msgbox {
namespace {

Hook &currentHook()
{
    static Hook hook;
    return hook;
}

struct ButtonChoice
{
    QMessageBox::StandardButton button;
    int result;
    const char *caption;
};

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

} // namespace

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
    const qsizetype def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    if (def < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons[def]));
    if (flags & (MB_TOPMOST | MB_SETFOREGROUND))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    if (chosen < 0) // closed with Esc or the title bar: Cancel where there is one, else the only button
        return choices.size() == 1 ? choices[0].result : IDCANCEL;
    return choices[chosen].result;
}

} // namespace platform::msgbox
