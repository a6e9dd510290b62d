// A small program for the end-to-end dialog tests: on the display DISPLAY names it shows one
// dialog as the program does, and writes what the test needs to know to its standard output,
// one line each. Modes (first argument):
//   settings <dosbox.cfg>  the DOSBox settings dialog over that file. F12 (which the dialog does
//                          not use) is taken here and answered with a "state" line: the focused
//                          control, whether it shows its focus colour (and which controls do),
//                          the values shown, where
//                          the combo boxes are and the items of an open list.
//   msgbox <lines>         the plain message box with an error text of that many lines
//   zmessagebox <lines>    the in-house message dialog with such a text
// A message box writes "shown" once the window manager has framed it: its frame, its first
// button (both in screen coordinates) and the screen's work area. Every mode ends with
// "result <the dialog's result>".
#include "dosbox/gui/frmSetSizeForm.h"
#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZSpeedButton.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "inhouse/controls/uZDialogs.h"
#include "platform/gui/msgbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const QString &Line)
{
    std::fputs((Line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString Rect(const QRect &R)
{
    return QStringLiteral("%1,%2,%3,%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

// Whether the focused control shows its focus colour (controls without one: "-").
QString FocusColoured(QWidget *W)
{
    if (auto *combo = qobject_cast<TZCustomComboBox *>(W))
        return combo->Color() == combo->FocusedColor() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *box = qobject_cast<TZCheckBox *>(W))
        return box->Color() == box->FocusedColor() ? QStringLiteral("1") : QStringLiteral("0");
    return QStringLiteral("-");
}

class StateOnF12 : public QObject
{
public:
    explicit StateOnF12(TformSizeForm *Form) : form_(Form) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if ((Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent *>(Event)->key() == Qt::Key_F12) {
            if (Event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(Event)->isAutoRepeat())
                QTimer::singleShot(0, this, [this] { SayState(); });
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    void SayState()
    {
        QWidget *focus = QApplication::focusWidget();
        Say(QStringLiteral("state focus=%1 coloured=%2 size=%3 full=%4 video=%5 cycles=%6 warning=%7")
                .arg(focus != nullptr ? focus->objectName() : QStringLiteral("none"), FocusColoured(focus),
                     form_->cbFormResolutions->currentText().replace(QLatin1Char(' '), QLatin1Char('_')),
                     form_->chkFullScreenMode->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                     form_->cbVideoMode->currentText(),
                     form_->cbCpuCycles->currentText().replace(QLatin1Char(' '), QLatin1Char('_')),
                     form_->lblWarning->isVisible() ? QStringLiteral("1") : QStringLiteral("0")) +
            Coloured() + Places());
    }

    // The controls that show their focus colour.
    [[nodiscard]] QString Coloured() const
    {
        QStringList names;
        for (QWidget *w : form_->findChildren<QWidget *>())
            if (FocusColoured(w) == QLatin1String("1"))
                names << w->objectName();
        return QStringLiteral(" colouredcontrols=") + names.join(QLatin1Char(','));
    }

    // Where the combo boxes are, and the centres of the items of an open list (screen
    // coordinates), for clicks with the pointer.
    [[nodiscard]] QString Places() const
    {
        QString places;
        for (TZComboBox *combo : {form_->cbFormResolutions, form_->cbVideoMode, form_->cbCpuCycles}) {
            places += QStringLiteral(" %1=%2").arg(
                combo->objectName(), Rect(QRect(combo->mapToGlobal(QPoint(0, 0)), combo->size())));
            const QAbstractItemView *view = combo->view();
            if (!view->isVisible())
                continue;
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) {
                const QRect item = view->visualRect(view->model()->index(i, 0));
                const QPoint centre = view->viewport()->mapToGlobal(item.center());
                items << QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y());
            }
            places += QStringLiteral(" popup=") + items.join(QLatin1Char(';'));
        }
        return places;
    }

    TformSizeForm *form_;
};

int Settings(const QString &Cfg)
{
    TformSizeForm form(nullptr);
    const std::pair<QWidget *, const char *> names[] = {{form.cbFormResolutions, "cbFormResolutions"},
                                                        {form.btnPlus, "btnPlus"},
                                                        {form.btnMinus, "btnMinus"},
                                                        {form.chkFullScreenMode, "chkFullScreenMode"},
                                                        {form.cbVideoMode, "cbVideoMode"},
                                                        {form.cbCpuCycles, "cbCpuCycles"},
                                                        {form.btnOK, "btnOK"},
                                                        {form.btnCancel, "btnCancel"}};
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));
    StateOnF12 state(&form);
    qApp->installEventFilter(&state);
    form.Prepare(Cfg);
    return form.ShowModal();
}

// Reports the modal box once it is up and framed by the window manager (at most 10 s).
void SayShownWhenFramed(const QDeadlineTimer &Deadline)
{
    QWidget *box = QApplication::activeModalWidget();
    const bool framed = box != nullptr && box->isVisible() && box->frameGeometry() != box->geometry();
    if (!framed && !Deadline.hasExpired()) {
        QTimer::singleShot(20, [Deadline] { SayShownWhenFramed(Deadline); });
        return;
    }
    if (box == nullptr) {
        Say(QStringLiteral("shown none"));
        return;
    }
    const QPushButton *button = box->findChild<QPushButton *>();
    const QRect buttonRect =
        button != nullptr ? QRect(button->mapToGlobal(QPoint(0, 0)), button->size()) : QRect();
    Say(QStringLiteral("shown frame=%1 button=%2 workarea=%3")
            .arg(Rect(box->frameGeometry()), Rect(buttonRect), Rect(box->screen()->availableGeometry())));
}

QString Lines(int Count)
{
    QString text = QStringLiteral("Rozbalení souboru C:\\ZAVEX\\ARCHIV.ZIP\r\n");
    for (int i = 1; i <= Count; ++i)
        text += QStringLiteral("Chybná položka DATA\\SOUBOR%1.DBF: chybný kontrolní součet\r\n").arg(i);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Podpora účetnictví Zavex pro DOSBOX"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString arg = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    int result = -1;
    if (mode == QLatin1String("settings")) {
        result = Settings(arg);
    } else if (mode == QLatin1String("msgbox") || mode == QLatin1String("zmessagebox")) {
        const QDeadlineTimer deadline(10000);
        QTimer::singleShot(0, [deadline] { SayShownWhenFramed(deadline); });
        result = mode == QLatin1String("msgbox")
                     ? platform::msgbox::show(Lines(arg.toInt()), QStringLiteral("ZZIP"),
                                              platform::msgbox::MB_ICONERROR)
                     : ZMessageBox(Lines(arg.toInt()), QStringLiteral("ZZIP"), 0x10);
    } else {
        Say(QStringLiteral("unknown mode ") + mode);
        return 2;
    }
    Say(QStringLiteral("result %1").arg(result));
    return 0;
}
