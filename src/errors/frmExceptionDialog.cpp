#include "errors/frmExceptionDialog.h"

#include "errors/SystemInfo.h"
#include "inhouse/Exception.h"
#include "platform/codepage.h"
#include "platform/gui/mail.h"
#include "platform/gui/msgbox.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <cxxabi.h>
#include <typeinfo>

#ifndef TESSVAR_SUPPORT_MAIL
#define TESSVAR_SUPPORT_MAIL "podpora@example.invalid"
#endif

namespace {

const QString CRLF = QStringLiteral("\r\n");

TExceptionDialog *gReportDialog = nullptr;
bool gReportShowing = false;
int gHandlerCount = 0;
QString gLogFileNameOverride;

TExceptionDialog::ShownHook &shownHook()
{
    static TExceptionDialog::ShownHook hook;
    return hook;
}

// Text as the ANSI code page holds it: characters it lacks become its replacement character.
QString AnsiText(const QString &Text)
{
    return platform::codepage::fromAnsi(platform::codepage::toAnsi(Text));
}

QString WithCrLf(QString Text)
{
    Text.replace(CRLF, QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return Text.replace(QLatin1Char('\n'), CRLF);
}

// What the message area shows of a text: at most a screenful, so that a fault text of a
// megabyte from a server is not laid out line by line (the report and its log keep it whole).
QString Screenful(const QString &Text)
{
    constexpr qsizetype kShownCharacters = 3000;
    constexpr qsizetype kShownLines = 40;
    qsizetype end = std::min(Text.size(), kShownCharacters);
    qsizetype lines = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (Text.at(i) == u'\n' && ++lines == kShownLines) {
            end = i;
            break;
        }
    }
    if (end == Text.size())
        return Text;
    return Text.left(end) + QStringLiteral("\n… (zkráceno, celý text je v protokolu chyb)");
}

QString Demangled(const char *Name)
{
    int status = -1;
    char *plain = abi::__cxa_demangle(Name, nullptr, nullptr, &status);
    const QString result = QString::fromUtf8(status == 0 && plain ? plain : Name);
    std::free(plain);
    return result;
}

QString ClassNameOf(const std::exception *E)
{
    if (const auto *own = dynamic_cast<const Exception *>(E))
        return own->ClassName();
    if (E)
        return Demangled(typeid(*E).name());
    const std::type_info *current = abi::__cxa_current_exception_type();
    return current ? Demangled(current->name()) : QStringLiteral("?");
}

QString ApplicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

QString AddressText(quint64 Address)
{
    return QStringLiteral("%1").arg(Address, int(sizeof(void *) * 2), 16, QLatin1Char('0')).toUpper();
}

} // namespace

// ---- Unit-level entries ----------------------------------------------------------------------

void InitializeHandler()
{
    if (gHandlerCount++ == 0)
        platform::stacktrace::setTracking(true);
}

void UnInitializeHandler()
{
    if (gHandlerCount > 0 && --gHandlerCount == 0)
        platform::stacktrace::setTracking(false);
}

bool IsHandlerInstalled()
{
    return gHandlerCount > 0;
}

void TExceptionDialog::SetShownHook(ShownHook Hook)
{
    shownHook() = std::move(Hook);
}

TExceptionDialog *TExceptionDialog::ReportDialog()
{
    return gReportDialog;
}

void TExceptionDialog::SetLogFileNameOverride(const QString &FileName)
{
    gLogFileNameOverride = FileName;
}

void TExceptionDialog::ExceptionHandler(const std::exception *E)
{
    if (gReportShowing) {
        // The standard error box of the class library: the message with a full stop.
        QString text = E ? ExceptionMessage(*E) : ClassNameOf(nullptr);
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        platform::msgbox::show(text, ApplicationTitle(),
                               platform::msgbox::MB_OK | platform::msgbox::MB_ICONERROR);
        return;
    }
    gReportShowing = true;
    const auto cleared = qScopeGuard([] { gReportShowing = false; });
    ShowException(E, nullptr, QString());
}

void TExceptionDialog::ShowException(const std::exception *E, const QThread *Thread,
                                     const QString &ErrorMessage)
{
    Q_UNUSED(Thread);
    // A report requested while another one is on screen opens its own dialog on top; the one
    // below is neither touched nor freed, and is the report dialog again afterwards.
    TExceptionDialog *previous = gReportDialog;
    auto dialog = std::make_unique<TExceptionDialog>();
    gReportDialog = dialog.get();
    const auto restore = qScopeGuard([previous] { gReportDialog = previous; });

    dialog->FIsMainThead = QThread::currentThread() == QCoreApplication::instance()->thread();
    dialog->FLastActiveControl = QApplication::focusWidget();
    dialog->FTrace = platform::stacktrace::traceOf(E ? dynamic_cast<const void *>(E) : nullptr);
    dialog->SetMessage(E, ErrorMessage);
    dialog->AddDetailLine(QStringLiteral("Exception class: %1").arg(ClassNameOf(E)));
    dialog->AddDetailLine(QStringLiteral("Exception address: %1")
                              .arg(AddressText(dialog->FTrace ? dialog->FTrace->throwAddress : 0)));
    dialog->AddSeparatorLine();
    dialog->exec();
}

// ---- The form ----------------------------------------------------------------------------------

TExceptionDialog::TExceptionDialog(QWidget *Parent) : QDialog(Parent)
{
    CreateComponents();
    // FormCreate
    FSimpleLog = std::make_unique<TSimpleExceptionLog>(gLogFileNameOverride);
    FFullHeight = height();
    SetDetailsVisible(false);
    setWindowTitle(QStringLiteral("%1 - chyba v aplikaci").arg(ApplicationTitle()));
}

TExceptionDialog::~TExceptionDialog() = default;

void TExceptionDialog::CreateComponents()
{
    setObjectName(QStringLiteral("ExceptionDialog"));
    // Its own task-bar entry, kept above other windows, with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    resize(415, 255);
    setMinimumWidth(200);
    CreateMessageAndDetails();
    CreateButtons();
    // Key preview: the form sees keys before the focused control does.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

void TExceptionDialog::CreateMessageAndDetails()
{
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(3, 91, 411, 9);

    TextLabel = new QPlainTextEdit(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setGeometry(56, 8, 257, 75);
    TextLabel->setFrameShape(QFrame::NoFrame);
    TextLabel->setReadOnly(true);
    TextLabel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextLabel->setBackgroundRole(QPalette::Window);
    TextLabel->viewport()->setBackgroundRole(QPalette::Window);
    TextLabel->setToolTip(QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));

    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setGeometry(4, 101, 407, 150);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPixelSize(11);
    DetailsMemo->setFont(courier);
    DetailsMemo->setReadOnly(true);
    DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TExceptionDialog::CreateButtons()
{
    const auto button = [this](const char *name, const char *caption, int top) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(327, top, 84, 25);
        b->setAutoDefault(false);
        return b;
    };
    OkBtn = button("OkBtn", "&OK", 8);
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    DetailsBtn = button("DetailsBtn", "&Detaily", 36);
    DetailsBtn->setToolTip(QStringLiteral("Show or hide additional information"));
    DetailsBtn->setEnabled(false);
    connect(DetailsBtn, &QPushButton::clicked, this, &TExceptionDialog::DetailsBtnClick);
    SendBtn = button("SendBtn", "&Odešli mail", 64);
    SendBtn->setToolTip(QStringLiteral("Odešle mail dodavateli"));
    connect(SendBtn, &QPushButton::clicked, this, &TExceptionDialog::SendBtnClick);
    OkBtn->setFocus();
}

void TExceptionDialog::SetMessage(const std::exception *E, const QString &ErrorMessage)
{
    QString text = ErrorMessage;
    if (E) {
        if (!text.isEmpty())
            text += CRLF;
        QString message = AnsiText(ExceptionMessage(*E));
        if (!message.endsWith(QLatin1Char('.')))
            message += QLatin1Char('.');
        text += WithCrLf(message);
    }
    FMessageText = text;
    TextLabel->setPlainText(Screenful(QString(text).replace(CRLF, QStringLiteral("\n"))));
    UpdateMessageScrollBars();
}

void TExceptionDialog::AddDetailLine(const QString &Line)
{
    FDetailLines.append(Line);
    DetailsMemo->appendPlainText(Line);
}

void TExceptionDialog::AddSeparatorLine()
{
    AddDetailLine(QString(ReportWidth(), ReportSeparator()));
}

// ---- Details -----------------------------------------------------------------------------------

void TExceptionDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (Event->spontaneous())
        return;
    BeforeDetails();
    QApplication::beep();
    if (FIsMainThead)
        QMetaObject::invokeMethod(this, &TExceptionDialog::WMBuildDetails, Qt::QueuedConnection);
    else
        BuildDetails();
}

void TExceptionDialog::WMBuildDetails()
{
    repaint();
    BuildDetails();
    if (shownHook())
        shownHook()(this);
}

void TExceptionDialog::BuildDetails()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DetailsMemo->setUpdatesEnabled(false);
    const auto finish = qScopeGuard([this] {
        DetailsMemo->setUpdatesEnabled(true);
        OkBtn->setEnabled(true);
        DetailsBtn->setEnabled(true);
        OkBtn->setFocus();
        QApplication::restoreOverrideCursor();
    });
    BuildDetailContent();
    AppendReportToLog();
    DetailsMemo->moveCursor(QTextCursor::Start);
    DetailsMemo->ensureCursorVisible();
    AfterDetails();
}

void TExceptionDialog::BuildDetailContent()
{
    AddStackSection();
    AddDetailLine(SystemLine());
    AddDetailLine(ProcessorLine());
    AddDetailLine(DisplayLine());
    AddSeparatorLine();
    AddActiveControlsSection();
}

void TExceptionDialog::AddStackSection()
{
    if (!FTrace)
        return;
    AddDetailLine(QStringLiteral("Stack list, generated %1").arg(ReportDateTimeText(FTrace->taken)));
    for (const QString &line : platform::stacktrace::formatFrames(platform::stacktrace::frames(*FTrace)))
        AddDetailLine(line);
    AddSeparatorLine();
}

void TExceptionDialog::AddActiveControlsSection()
{
    if (!FLastActiveControl)
        return;
    AddDetailLine(QStringLiteral("Active Controls hiearchy:"));
    for (QWidget *w = FLastActiveControl; w; w = w->isWindow() ? nullptr : w->parentWidget())
        AddDetailLine(QStringLiteral("%1 \"%2\"")
                          .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
    AddSeparatorLine();
}

void TExceptionDialog::AppendReportToLog()
{
    if (!(FTag & 1))
        return;
    const auto closed = qScopeGuard([this] { FSimpleLog->CloseLog(); });
    FSimpleLog->WriteStamp(ReportWidth());
    FSimpleLog->Write(ReportAsText(), 0);
}

QString TExceptionDialog::ReportAsText() const
{
    QString text = AnsiText(FMessageText);
    if (!text.endsWith(CRLF))
        text += CRLF;
    text += CRLF;
    for (const QString &line : FDetailLines)
        text += line + CRLF;
    return text;
}

// ---- Details part, copying, mail ---------------------------------------------------------------

void TExceptionDialog::SetDetailsVisible(bool Value)
{
    QString caption = DetailsBtn->text();
    caption.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    caption = caption.trimmed();
    if (Value) {
        FDetailsVisible = true;
        setMinimumHeight(FNonDetailsHeight + 100);
        const QScreen *screen = this->screen();
        setMaximumHeight(screen ? screen->size().height() : QWIDGETSIZE_MAX);
        DetailsBtn->setText(QStringLiteral("<< ") + caption);
        resize(width(), FFullHeight);
        DetailsMemo->resize(DetailsMemo->width(), FFullHeight - DetailsMemo->y() - 3);
        DetailsMemo->setEnabled(true);
    } else {
        FDetailsVisible = false;
        FFullHeight = height();
        DetailsBtn->setText(caption + QStringLiteral(" >>"));
        if (FNonDetailsHeight == 0) {
            resize(width(), Bevel1->y());
            FNonDetailsHeight = height();
        } else {
            resize(width(), FNonDetailsHeight);
        }
        setFixedHeight(FNonDetailsHeight);
        DetailsMemo->setEnabled(false);
    }
}

void TExceptionDialog::DetailsBtnClick()
{
    SetDetailsVisible(!FDetailsVisible);
}

void TExceptionDialog::CopyReportToClipboard()
{
    QGuiApplication::clipboard()->setText(ReportAsText());
}

void TExceptionDialog::SendBtnClick()
{
    // The mail client's window stands in for a modal dialog: our windows take no input meanwhile.
    QList<QPointer<QWidget>> disabled;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isEnabled()) {
            w->setEnabled(false);
            disabled.append(w);
        }
    }
    const auto restore = qScopeGuard([&disabled] {
        for (const QPointer<QWidget> &w : disabled)
            if (w)
                w->setEnabled(true);
    });
    const platform::mail::Handover sent =
        platform::mail::compose({QStringLiteral(TESSVAR_SUPPORT_MAIL)},
                                QStringLiteral("Hlášení chyby z aplikace"), AnsiText(ReportAsText()), {});
    if (!sent.ok)
        throw Exception(sent.errorText);
}

// ---- Painting, resizing, keys ------------------------------------------------------------------

void TExceptionDialog::paintEvent(QPaintEvent *Event)
{
    QDialog::paintEvent(Event);
    // The size of a system icon, which the room left of the message area is made for; a style's
    // larger message-box icon would stand out of the window's left edge.
    constexpr int size = 32;
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
    QPainter painter(this);
    painter.drawPixmap(TextLabel->x() - size - 15, TextLabel->y(), icon.pixmap(size, size));
}

void TExceptionDialog::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    // Buttons anchored top-right, the bevel across, the memo on all sides.
    const int buttonsX = width() - (415 - 327);
    for (QPushButton *b : {OkBtn, DetailsBtn, SendBtn})
        b->move(buttonsX, b->y());
    Bevel1->resize(width() - 4, Bevel1->height());
    if (FDetailsVisible)
        DetailsMemo->setGeometry(DetailsMemo->x(), DetailsMemo->y(), width() - 8,
                                 height() - DetailsMemo->y() - 3);
    UpdateMessageScrollBars();
}

void TExceptionDialog::UpdateMessageScrollBars()
{
    const int lineHeight = QFontMetrics(TextLabel->font()).boundingRect(QStringLiteral("Wg")).height();
    const int lines = int(TextLabel->document()->lineCount());
    TextLabel->setVerticalScrollBarPolicy(TextLabel->viewport()->height() < lines * lineHeight
                                              ? Qt::ScrollBarAlwaysOn
                                              : Qt::ScrollBarAlwaysOff);
}

bool TExceptionDialog::FormKeyDown(const QKeyEvent *Event)
{
    if (Event->key() != Qt::Key_C || !(Event->modifiers() & Qt::ControlModifier))
        return false;
    CopyReportToClipboard();
    QApplication::beep();
    return true;
}

bool TExceptionDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(Event)))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TExceptionDialog::keyPressEvent(QKeyEvent *Event)
{
    if (FormKeyDown(Event))
        return;
    if (Event->key() == Qt::Key_Escape) // no Cancel button: Esc does not close the report
        return;
    QDialog::keyPressEvent(Event);
}
