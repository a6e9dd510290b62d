#include "payment/gui/POSDialog.h"

#include "inhouse/controls/uZUtilsWindows.h"
#include "payment/PosFrames.h"
#include "platform/eventloop.h"
#include "platform/gui/msgbox.h"
#include "platform/gui/windows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <memory>

namespace {

// The results that the buttons hand the dialog.
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

QFont tahoma(int PixelSize, bool Bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(PixelSize);
    font.setBold(Bold);
    return font;
}

// X11 is the only platform whose window ids the window helpers know.
bool ownsX11Windows()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

TfrmPosDialog::TfrmPosDialog(QWidget *Parent) : QDialog(Parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmPosDialog"));
    setProperty(platform::eventloop::FinishesBeforeEndProperty, true); // a payment is never cut short
    setWindowTitle(QStringLiteral("Platba na platební terminál České spořitelny"));
    setFont(tahoma(11, false));
    setFixedSize(439, 207);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(8, 8, 417, 33);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblMessage->setFont(tahoma(15, true));

    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setGeometry(8, 47, 417, 123);
    txtMessage->setReadOnly(true);
    txtMessage->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    btnOk =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&Platba"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(96, 176, 113, 25);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                QStringLiteral("&Storno"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(223, 176, 121, 25);
    setTabOrder(txtMessage, btnCancel);
    setTabOrder(btnCancel, btnOk);

    connect(btnOk, &QPushButton::clicked, this, [this] { Click(mrOk, &TfrmPosDialog::btnOkClick); });
    connect(btnCancel, &QPushButton::clicked, this,
            [this] { Click(mrCancel, &TfrmPosDialog::btnCancelClick); });
    connect(&Terminal, &TPosTerminal::Started, this, [this] {
        txtMessage->clear();
        lblMessage->setStyleSheet(QString());
    });
    connect(&Terminal, &TPosTerminal::Message, this, &TfrmPosDialog::ShowMessage);
    connect(&Terminal, &TPosTerminal::StateChanged, this, &TfrmPosDialog::SetState);
    connect(&Terminal, &TPosTerminal::CommunicationError, this, &TfrmPosDialog::ReportCommunicationError);
    connect(&Terminal, &TPosTerminal::Paid, this, &QWidget::close, Qt::QueuedConnection);
}

int TfrmPosDialog::ShowModal()
{
    return exec();
}

bool TfrmPosDialog::event(QEvent *Event)
{
    const bool handled = QDialog::event(Event);
    if (Event->type() == QEvent::WindowActivate && FirstShow)
        FormActivate();
    return handled;
}

void TfrmPosDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (const QScreen *screen = this->screen())
        move(screen->geometry().center() - rect().center());
    activateWindow();
}

// A close request (a successful attempt's own, or the window manager's) ends the dialog like
// "&Storno" does, once no attempt runs.
void TfrmPosDialog::closeEvent(QCloseEvent *Event)
{
    Event->ignore();
    ModalResult = mrCancel;
    CheckModalResult();
}

void TfrmPosDialog::reject()
{
    if (btnCancel->isEnabled())
        btnCancel->click();
}

void TfrmPosDialog::FormActivate()
{
    FirstShow = false;
    if (ownsX11Windows())
        (void)ForceForegroundWindow(winId());
    RunAttempt();
    ModalResult = 0; // the dialog's loop starts only now: clicks during the attempt do not end it
}

void TfrmPosDialog::Click(int Result, void (TfrmPosDialog::*Handler)())
{
    ModalResult = Result;
    (this->*Handler)();
    CheckModalResult();
}

void TfrmPosDialog::CheckModalResult()
{
    if (ModalResult != 0 && AttemptDepth == 0 && isVisible())
        QDialog::done(ModalResult);
}

void TfrmPosDialog::btnOkClick()
{
    RunAttempt();
}

void TfrmPosDialog::RunAttempt()
{
    ++AttemptDepth;
    Terminal.Run();
    --AttemptDepth;
}

void TfrmPosDialog::btnCancelClick()
{
    namespace msgbox = platform::msgbox;
    if (Terminal.State() != dstInProgress) {
        close();
        return;
    }
    const int answer =
        msgbox::show(QStringLiteral("Opravdu přerušit komunikaci s platebním terminálem?\r\n"
                                    "(přerušení probíhající platby na terminálu musíte zajistit "
                                    "zvlášť)"),
                     windowTitle(),
                     msgbox::MB_YESNO | msgbox::MB_ICONQUESTION | msgbox::MB_DEFBUTTON2 | msgbox::MB_TOPMOST);
    if (answer == msgbox::IDYES)
        Terminal.Cancel();
}

void TfrmPosDialog::ShowMessage(const QString &Text, bool IsError)
{
    if (IsError)
        lblMessage->setStyleSheet(QStringLiteral("color: red"));
    lblMessage->setText(Text);
    txtMessage->appendPlainText(Text);
}

void TfrmPosDialog::SetState(TPOSComState State)
{
    const bool running = State == dstInProgress;
    btnOk->setEnabled(!running);
    btnCancel->setText(running ? QStringLiteral("&Přerušit") : QStringLiteral("&Storno"));
}

void TfrmPosDialog::ReportCommunicationError(const QString &Message)
{
    namespace msgbox = platform::msgbox;
    msgbox::show(QStringLiteral("Chyba při komunikaci s platebním terminálem.\r\n") + Message, windowTitle(),
                 msgbox::MB_ICONERROR | msgbox::MB_TOPMOST);
}

void RunPosDialog(const TStringList &List)
{
    const platform::windows::WindowId foreground = platform::windows::activeWindow();
    auto dialog = std::make_unique<TfrmPosDialog>();
    dialog->SetCastkaVHal(StrToFloat(GetParametr(List, QStringLiteral("CASTKA"))));
    dialog->SetMena(GetParametr(List, QStringLiteral("MENA")));
    dialog->SetResultFileName(GetParametr(List, QStringLiteral("RESULTFILE")));
    dialog->SetPort(GetParametr(List, QStringLiteral("PORT")));
    dialog->ShowModal();
    dialog.reset();
    if (foreground != 0)
        (void)ForceForegroundWindow(foreground);
}
