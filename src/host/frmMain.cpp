#include "host/frmMain.h"

#include "dosbox/DosBox.h"
#include "dosbox/gui/frmSetSizeForm.h"
#include "eet/EETCertificateCache.h"
#include "host/CommandTable.h"
#include "host/DirectorySpy.h"
#include "host/frmErrMessages.h"
#include "inhouse/controls/ZJvFormProgress.h"
#include "inhouse/controls/uZDialogs.h"
#include "inhouse/controls/uZUtilsWindows.h"
#include "inhouse/uZUtils.h"
#include "platform/certstore.h"
#include "platform/dirwatch.h"
#include "platform/exclusivefile.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

constexpr int DosBoxStopGraceMs = 3000;

// The tray pictures: a letter Z on green when idle, on red while requests run.
QIcon TrayPicture(const QColor &Background)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Background);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("Z"));
    return QIcon(pixmap);
}

// A window that waits on a person and that the program's end answers as its escape would: a modal
// dialog, unless it (or the window it belongs to) finishes its work first.
bool AnsweredOnEnd(QWidget *Window)
{
    const auto *dialog = qobject_cast<QDialog *>(Window);
    if (dialog == nullptr || !dialog->isVisible() || !dialog->isModal())
        return false;
    for (const QWidget *w = dialog; w != nullptr; w = w->parentWidget()) {
        if (w->property(platform::eventloop::FinishesBeforeEndProperty).toBool())
            return false;
    }
    return true;
}

// Closes a window that waits on a person: a dialog's close is its escape (rejected; a message
// box's escape button). One that refuses to close (a box without an escape button) is rejected.
void AnswerAsEscape(QWidget *Window)
{
    Window->close();
    if (auto *dialog = qobject_cast<QDialog *>(Window); dialog != nullptr && dialog->isVisible())
        dialog->reject();
}

// Asks for the password of the user's certificate database when a store key is first needed.
std::optional<QString> AskCertificateDatabasePassword(const QString &Token)
{
    bool ok = false;
    const QString password = QInputDialog::getText(
        nullptr, QStringLiteral("TESSVAR"), QStringLiteral("Heslo k úložišti certifikátů %1:").arg(Token),
        QLineEdit::Password, QString(), &ok);
    return ok ? std::optional(password) : std::nullopt;
}

} // namespace

TfrmTessvar64MainForm::TfrmTessvar64MainForm(TSession &ASession, QWidget *AOwner)
    : QWidget(AOwner), Session(ASession), Dispatcher(*this, FindCommandRoutine)
{
    setObjectName(QStringLiteral("TfrmTessvar64MainForm"));
    setProperty(MainFormProperty, true); // its caption titles the in-house yes/no questions
    // Shown only around the choosers, off the screen: a window manager keeps part of a window it
    // manages on the screen, so this one is left to place itself.
    setWindowFlag(Qt::X11BypassWindowManagerHint);
    resize(225, 78);
    lblTitle = new QLabel(this);
    lblTitle->setGeometry(8, 24, 209, 36);
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont title(QStringLiteral("MS Sans Serif"));
    title.setPixelSize(23);
    title.setBold(true);
    lblTitle->setFont(title);
    lblTitle->setStyleSheet(QStringLiteral("color: maroon"));

    actCancelApplication = new QAction(QStringLiteral("Ukončit aplikaci"), this);
    connect(actCancelApplication, &QAction::triggered, this,
            &TfrmTessvar64MainForm::actCancelApplicationExecute);
    actSetResolution = new QAction(QStringLiteral("Nastavení"), this);
    connect(actSetResolution, &QAction::triggered, this, &TfrmTessvar64MainForm::actSetResolutionExecute);

    mnuTrayIcon = new QMenu(this);
    connect(mnuTrayIcon, &QMenu::aboutToShow, this, &TfrmTessvar64MainForm::mnuTrayIconPopup);
    mnuTrayIcon->addAction(actSetResolution);
    mnuTrayIcon->addSeparator();
    mniCancelApplication = mnuTrayIcon->addAction(QStringLiteral("Ukončit podporu Zavex pro DOSBOX"));
    connect(mniCancelApplication, &QAction::triggered, actCancelApplication, &QAction::trigger);

    FTrayPictures = {TrayPicture(QColor(0x1e, 0x7b, 0x34)), TrayPicture(QColor(0xb0, 0x20, 0x20))};
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setIcon(FTrayPictures[0]);
    TrayIcon->setToolTip(QStringLiteral("TESSVAR64"));
    TrayIcon->setContextMenu(mnuTrayIcon);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
        if (Reason == QSystemTrayIcon::Trigger) // the same menu on a left click
            mnuTrayIcon->popup(QCursor::pos());
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();
    Session.EETCertificatesCache = std::make_unique<TEETCertificatesCache>();
    platform::certstore::setPasswordPrompt(AskCertificateDatabasePassword);
    FSettleTimer = new QTimer(this);
    FSettleTimer->setSingleShot(true);
    connect(FSettleTimer, &QTimer::timeout, this, [this] {
        if (FSpy)
            OnSpyChange(FSpy.get());
    });
}

TfrmTessvar64MainForm::~TfrmTessvar64MainForm()
{
    FSpy.reset(); // its watch ends before what a pass uses goes
    platform::certstore::setPasswordPrompt({});
    Session.EETCertificatesCache.reset();
}

void TfrmTessvar64MainForm::SetAppPath(const QString &Value)
{
    Session.AppDir = Value;
    TrayIcon->setToolTip(QStringLiteral("Zavex ") + Value);
}

void TfrmTessvar64MainForm::SetIconIndex(int Index)
{
    FIconIndex = Index;
    TrayIcon->setIcon(FTrayPictures.value(Index));
}

void TfrmTessvar64MainForm::LoadSpyDirectory(const QString &Dir, const QString &Mask)
{
    FSpy.reset();
    FPending.clear();
    FSpy = std::make_unique<TJvDirectorySpy>(nullptr);
    FSpy->setObjectName(QStringLiteral("JvDirectorySpy0"));
    FSpy->SetActive(false);
    FSpy->OnChange = [this](QObject *Sender) { OnSpyChange(Sender); };
    FSpy->SetDirectory(Dir);
    FRequestMask = Mask;
    FSpy->SetActive(true);
}

void TfrmTessvar64MainForm::OnSpyChange(QObject *Sender)
{
    auto *spy = qobject_cast<TJvDirectorySpy *>(Sender);
    if (!spy)
        return;
    if (WorkingMode != womIdle) {
        AnyChangeInDir = true;
        return;
    }
    WorkingMode = womWorking;
    // However the pass ends, the form is ready for the next change: a pass that raised must not
    // leave it "working", which would make it ignore every later request.
    const auto idleAgain = qScopeGuard([this] {
        if (WorkingMode == womWorking)
            WorkingMode = womIdle;
    });
    do {
        AnyChangeInDir = false;
        GetAndExecuteFiles(spy);
    } while (WorkingMode != womCancel && AnyChangeInDir);
    if (FEndRequested)
        QCoreApplication::quit();
}

void TfrmTessvar64MainForm::EndWhenIdle()
{
    Session.Ending.raise();
    AnswerWaitingWindows(); // the settings or a question of the tray's too
    if (WorkingMode == womIdle) {
        WorkingMode = womCancel; // a change noticed before the loop ends starts no pass
        QCoreApplication::quit();
        return;
    }
    // The command in hand runs a loop of its own (a wait, a window): ending the message loop now
    // would cut it short and lose its request's result. It is hurried (above) and the loop ends
    // with it.
    FEndRequested = true;
    WorkingMode = womCancel;
}

void TfrmTessvar64MainForm::AnswerWaitingWindows()
{
    if (!FAnsweringWindows) {
        FAnsweringWindows = true;
        qApp->installEventFilter(this); // the windows still to come
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *progress = qobject_cast<TZFormProg *>(window);
            progress != nullptr && progress->isVisible() && !progress->Breaked) {
            progress->Breaked = true; // a stop without the question
            if (progress->OnBreak)
                progress->OnBreak(progress);
        }
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (AnsweredOnEnd(window))
            AnswerAsEscape(window);
    }
}

// While the program ends, a modal window is answered once its own loop runs.
bool TfrmTessvar64MainForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(Watched);
        if (window->isWindow() && qobject_cast<QDialog *>(window) != nullptr)
            QTimer::singleShot(0, window, [window] {
                if (AnsweredOnEnd(window))
                    AnswerAsEscape(window);
            });
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfrmTessvar64MainForm::GetAndExecuteFiles(TJvDirectorySpy *Spy)
{
    SetIconIndex(1);
    const auto idleIcon = qScopeGuard([this] { SetIconIndex(0); });
    const QString folder = NormalDir(Spy->Directory());
    TJvDirChanges changes = Spy->TakeChanges();
    if (!changes.HostDir.isEmpty() && !changes.HostDir.endsWith(QLatin1Char('/')))
        changes.HostDir += QLatin1Char('/');
    QueueRequests(folder, changes);
    const QList<TPendingRequest> queue = std::exchange(FPending, {});
    // The pass holds the watched folder open and opens its requests there, by name.
    std::shared_ptr<const platform::UniqueFd> hostFolder;
    if (!changes.HostDir.isEmpty() && !queue.isEmpty()) {
        platform::UniqueFd open = platform::exclusivefile::openFolder(changes.HostDir);
        if (open)
            hostFolder = std::make_shared<const platform::UniqueFd>(std::move(open));
    }
    if (queue.size() > TRequestRemovals::MinFollowing && hostFolder && !FRemovals)
        FRemovals = std::make_unique<TRequestRemovals>([this] {
            QMetaObject::invokeMethod(
                this, [this] { OnRemovalsDone(); }, Qt::QueuedConnection);
        });
    bool settling = false;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const TPendingRequest &request = queue[i];
        // In a long run, the handled request is deleted beside the next ones; the last ones of
        // the pass are deleted in place, so that their writers hear at once.
        const bool more = queue.size() - i > TRequestRemovals::MinFollowing;
        const TRequestOutcome outcome = Dispatcher.ExecuteRequestFile(
            {folder + request.Name, request.Name, request.Listed, hostFolder, FRemovals.get(), more});
        if (outcome != TRequestOutcome::Done)
            FPending.append(request);
        settling = settling || outcome == TRequestOutcome::Settling;
        if (WorkingMode == womCancel) {
            FPending.append(queue.mid(i + 1));
            break;
        }
    }
    if (settling)
        FSettleTimer->start(TRequestDispatcher::EmptyFileSettleMs);
}

// Requests whose deletion beside the next ones failed (their writer came back to them), and
// requests passed over while their deletion was under way, are looked at again.
void TfrmTessvar64MainForm::OnRemovalsDone()
{
    if (!FRemovals)
        return;
    for (const TRequestRemovals::TKept &kept : FRemovals->TakeKept()) {
        const bool queued =
            std::any_of(FPending.cbegin(), FPending.cend(),
                        [&kept](const TPendingRequest &Pending) { return Pending.Name == kept.Name; });
        if (!queued)
            FPending.append({kept.Name, kept.FoundByListing});
    }
    if (FSpy)
        OnSpyChange(FSpy.get());
}

// Adds the files of this pass behind those kept from earlier ones: every file of the folder that
// matches the mask when the watch asks for a listing (in directory order), else the files that
// the watch reported finished (in the order they were finished) under the listing's own rule.
void TfrmTessvar64MainForm::QueueRequests(const QString &Folder, const TJvDirChanges &Changes)
{
    // The watch reports a name once, unless it was finished again far back in a long batch; then
    // its second turn finds it gone. Beside kept ones or a listing, names are merged.
    const bool repeats = !FPending.isEmpty() || Changes.Relist;
    QHash<QString, qsizetype> queued; // name -> index in FPending
    for (qsizetype i = 0; i < FPending.size(); ++i)
        queued.insert(FPending[i].Name, i);
    const auto queue = [&](const QString &Name, bool Listed) {
        if (!repeats) {
            FPending.append({Name, Listed});
            return;
        }
        const auto at = queued.constFind(Name);
        if (at == queued.cend()) {
            queued.insert(Name, FPending.size());
            FPending.append({Name, Listed});
        } else if (!Listed) {
            FPending[*at].Listed = false; // reported finished: complete
        }
    };
    if (Changes.Relist) {
        QStringList listed;
        (void)BuildFileList(Folder + FRequestMask, listed, false);
        for (const QString &name : std::as_const(listed))
            queue(name, true);
    }
    for (const QString &name : Changes.Finished) {
        if (platform::dirwatch::matchesListingMask(Changes.HostDir, name, FRequestMask))
            queue(name, false);
    }
}

bool BuildFileList(const QString &Path, QStringList &List, bool IncludeFolders)
{
    const QList<platform::hostfs::FindEntry> found = platform::hostfs::findFiles(Path);
    for (const platform::hostfs::FindEntry &entry : found) {
        if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        if ((entry.attributes & platform::hostfs::faDirectory) && !IncludeFolders)
            continue;
        List.append(entry.name);
    }
    return !found.isEmpty();
}

void TfrmTessvar64MainForm::RunStartup(const QString &CommandLine)
{
    RunWithDisableCloseButton(Session.DosBox, CommandLine, [this] { ExecuteThreadTerminate(); });
}

void TfrmTessvar64MainForm::ExecuteThreadTerminate()
{
    QCoreApplication::quit(); // a second end request changes nothing
}

void TfrmTessvar64MainForm::ShowDosBox()
{
    if (Session.DosBox.DosBoxWindow != 0)
        (void)ForceForegroundWindow(Session.DosBox.DosBoxWindow);
}

void TfrmTessvar64MainForm::RunChooser(const QString &Title, const std::function<void()> &Routine)
{
    show();
    lblTitle->setText(Title);
    (void)ForceForegroundWindow(winId());
    try {
        Routine();
    } catch (...) {
        hide();
        throw;
    }
    ShowDosBox();
    hide();
}

QString TfrmTessvar64MainForm::ChooserTitle() const
{
    return lblTitle->text();
}

void TfrmTessvar64MainForm::ShowError(const QString &Text, const QString &Detail)
{
    std::unique_ptr<TfrmErrors> &list = Session.ErrorListForm;
    if (!list) {
        list = std::make_unique<TfrmErrors>(nullptr);
        list->setWindowTitle(QStringLiteral("Knihovna pro Zavex v režimu DOSBOX - ") + Session.AppDir);
    }
    list->AddError(Text, Detail);
    list->show();
    list->raise();
}

TEETCertificatesCache *TfrmTessvar64MainForm::EETCertificatesCache()
{
    return Session.EETCertificatesCache.get();
}

void TfrmTessvar64MainForm::mnuTrayIconPopup()
{
    if (!platform::hostfs::fileExists(Session.DosBox.DosBoxCfgPath))
        actSetResolution->setEnabled(false);
    mniCancelApplication->setText(IsDosBoxRunning(Session.DosBox)
                                      ? QStringLiteral("Ukončit Zavex v režimu DOSBOX")
                                      : QStringLiteral("Ukončit podporu Zavex pro DOSBOX"));
}

void TfrmTessvar64MainForm::actSetResolutionExecute()
{
    TformSizeForm form(this);
    form.Prepare(Session.DosBox.DosBoxCfgPath);
    form.ShowModal();
}

void TfrmTessvar64MainForm::actCancelApplicationExecute()
{
    const bool dosBoxRuns = IsDosBoxRunning(Session.DosBox);
    if (dosBoxRuns) {
        const int answer = platform::msgbox::show(
            QStringLiteral("ZAVEX, kterého tato aplikace obsluhuje, stále běží.\r\n"
                           "Opravdu jej chcete násilně ukončit?\r\n"
                           "(je-li to možné, raději ukončete ZAVEX obvyklým způsobem)"),
            QStringLiteral("Podpora Zavexu v 64 bitových Windows"),
            platform::msgbox::MB_YESNO | platform::msgbox::MB_ICONERROR | platform::msgbox::MB_DEFBUTTON2);
        if (answer != platform::msgbox::IDYES)
            return;
    }
    if (dosBoxRuns) // the question promises to end Zavex, so DOSBox ends with us
        StopDosBox(Session.DosBox, DosBoxStopGraceMs);
    close();
    EndWhenIdle(); // as the end switch does: a command waiting in a loop of its own finishes
}
