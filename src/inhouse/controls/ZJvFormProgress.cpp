#include "inhouse/controls/ZJvFormProgress.h"

#include "platform/gui/msgbox.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

const QString BreakMark = QStringLiteral(" [Přerušeno]");

} // namespace

TZFormProg::TZFormProg(QWidget *AOwner)
    : QDialog(AOwner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ZFormProg"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(388, 96);
    MessageOnBreak = QStringLiteral("Opravdu přerušit?");

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 0, 388, 96);

    Label1 = new QLabel(QStringLiteral("Progress"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(18, 10, 358, 44);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(true);

    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 46, 345, 15);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    lblTimeLeft = new QLabel(QStringLiteral("Zbývá:"), Panel1);
    lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    lblTimeLeft->setGeometry(8, 79, 150,
                             std::max(13, lblTimeLeft->fontMetrics().height())); // as high as its font
    lblTimeLeft->setVisible(false);

    btnStop = new QPushButton(QStringLiteral("Přerušit"), Panel1);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setGeometry(160, 67, 73, 25);
    btnStop->setDefault(true);
    btnStop->setAutoDefault(true);
    connect(btnStop, &QPushButton::clicked, this, &TZFormProg::btnStopClick);
}

void TZFormProg::btnStopClick()
{
    if (Breaked)
        return;
    // The window takes no input while the question is open, whatever the answer.
    setEnabled(false);
    struct Enable
    {
        TZFormProg *Form;
        ~Enable() { Form->setEnabled(true); }
    } enableAgain{this};
    // The question is the window's own, so it stands above this stay-on-top window.
    if (QuestionOnBreak &&
        platform::msgbox::show(MessageOnBreak, windowTitle(),
                               platform::msgbox::MB_OKCANCEL | platform::msgbox::MB_ICONQUESTION |
                                   platform::msgbox::MB_DEFBUTTON2,
                               this) != platform::msgbox::IDOK)
        return;
    Breaked = true;
    if (OnBreak)
        OnBreak(this);
    btnStop->setEnabled(false);
    setWindowTitle(windowTitle() + BreakMark);
}

void TZFormProg::reject()
{
    if (btnStop->isVisible() && btnStop->isEnabled())
        btnStop->click();
}

void TZFormProg::closeEvent(QCloseEvent *Event)
{
    // Closing hides the window; it stays for the next Show.
    if (Tag != 0) {
        Event->ignore();
        return;
    }
    Event->accept();
}

void TZFormProg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (const QScreen *screen = this->screen())
        move(screen->geometry().center() - rect().center());
}
