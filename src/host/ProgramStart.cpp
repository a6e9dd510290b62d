#include "host/ProgramStart.h"

#include "dosbox/DosBox.h"
#include "errors/Application.h"
#include "host/Session.h"
#include "host/TestHooks.h"
#include "host/frmErrMessages.h"
#include "host/frmMain.h"
#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/endsignals.h"
#include "platform/environment.h"
#include "platform/eventloop.h"
#include "platform/gui/instance.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"
#include "platform/pathform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString ApplicationTitle = QStringLiteral("Podpora účetnictví Zavex pro DOSBOX");
const QStringList EndSwitches = {u"-Q"_s, u"-U"_s, u"/Q"_s, u"/U"_s};
const QStringList KnownSwitches = EndSwitches + QStringList{u"-P"_s, u"-S"_s, u"-C"_s, u"-I"_s, u"/P"_s};
// How long an end switch waits for an instance that holds its lock but does not listen yet.
constexpr int StartingInstanceWaitMs = 10000;
constexpr int StartingInstancePollMs = 20;

QString SwitchOf(const QString &Arg)
{
    return SUpper(SLeft(Arg, 2));
}

} // namespace

bool DecodeParams(TSession &Session, const QString &Arg)
{
    const QString Switch = SwitchOf(Arg);
    QString Value = SSubstr(Arg, 3);
    if (!KnownSwitches.contains(Switch)) {
        platform::msgbox::show(QStringLiteral("TESSVR64 byl spuštěn s neznámým parametrem: ") + Switch +
                                   QLatin1Char('.'),
                               QString(), platform::msgbox::MB_ICONERROR);
        return false;
    }
    if (!Value.isEmpty() && (Value.front() == QLatin1Char('=') || Value.front() == QLatin1Char(':')))
        Value.remove(0, 1);
    if (EndSwitches.contains(Switch))
        Session.CloseRequested = true;
    else if (Switch == u"-P"_s || Switch == u"/P"_s) // "/P" sets the work folder too
        Session.ParamWorkDir = Value;
    else if (Switch == u"-S"_s)
        Session.ParamDosBoxCmd = Value;
    else
        Session.ParamCfgFile = Value;
    return true;
}

QString GetFormCaption(const QString &Dir)
{
    QString caption = SStrTran(Dir, u" "_s, QString());
    caption = SStrTran(caption, u"/"_s, u"-"_s);
    caption = SStrTran(caption, u"\\"_s, u"-"_s);
    return SStrTran(caption, u":"_s, QString());
}

QString InstanceName(const QString &WorkDir)
{
    const QString canonical = platform::hostfs::canonicalPath(WorkDir);
    return canonical.isEmpty() ? WorkDir : canonical;
}

QString WorkFolder(const TSession &Session)
{
    return NormalDir(SEmpty(Session.ParamWorkDir) ? Session.ExeDir : Session.ParamWorkDir);
}

QString DosBoxConfigPath(const QString &Base, const QString &CfgFile)
{
    if (SEmpty(CfgFile))
        return Base + u"DOSBOX"_s + platform::pathform::separatorFor(Base) + u"dosbox.cfg"_s;
    // A drive letter (or any ':') or, here, a path from the root names the file itself.
    if (SAt(u":"_s, CfgFile) > 0 || CfgFile.startsWith(QLatin1Char('/')))
        return CfgFile;
    return Base + CfgFile;
}

QString RequestFolder(const QString &WorkDir)
{
    const QString base = NormalDir(WorkDir);
    return base + u"TESSVAR"_s + platform::pathform::separatorFor(base);
}

void CloseTessvar(const TSession &Session)
{
    const QString name = InstanceName(WorkFolder(Session));
    // An instance that holds its lock but takes no messages yet is starting: it is waited for,
    // so that the end switch is not lost.
    const QDeadlineTimer deadline(StartingInstanceWaitMs);
    while (!platform::instance::postMessage(MainWindowClass, name, platform::instance::Message::Quit)) {
        if (!platform::instance::mutexHeld(name) || deadline.hasExpired())
            return;
        platform::eventloop::wait(StartingInstancePollMs);
    }
}

void SetForeground(const QString &Name)
{
    (void)platform::instance::postMessage(MainWindowClass, Name, platform::instance::Message::ShowDosBox);
}

namespace {

// When this returns, the program shuts its parts down and the process exits.
void RunFirstInstance(TSession &Session, const QString &WorkDir, const QString &Name)
{
    // Other starts reach the instance before it serves anything: the socket listens once the
    // request folder is there and cleared, before the form and the folder's watch; an end switch
    // given before (the lock is held from the start) waits for it. What comes in is taken once
    // the message loop runs, and the form exists by then.
    std::unique_ptr<TfrmTessvar64MainForm> form;
    platform::instance::MessageWindow window;
    window.onMessage = [&form](platform::instance::Message What) {
        if (!form)
            return;
        if (What == platform::instance::Message::Quit)
            form->EndWhenIdle();
        else
            form->ShowDosBox();
    };
    Session.DosBox.DosBoxCfgPath = DosBoxConfigPath(NormalDir(WorkDir), Session.ParamCfgFile);
    platform::hostfs::setDriveTable(platform::hostfs::parseDosboxMounts(Session.DosBox.DosBoxCfgPath));
    const QString requestDir = RequestFolder(WorkDir);
    if (!platform::hostfs::directoryExists(requestDir))
        (void)QDir().mkdir(platform::hostfs::toHostPath(requestDir)); // one level; a failure is not reported
    (void)DeleteFiles(requestDir + u"*.PAR"_s);
    const bool listening = window.listen(MainWindowClass, Name);

    form = std::make_unique<TfrmTessvar64MainForm>(Session);
    form->SetAppPath(WorkDir);
    form->LoadSpyDirectory(requestDir, u"*.PAR"_s);
    form->move(-form->width(), -form->height());
    form->setWindowTitle(Session.InstanceCaption);
    // A logout, kill or Ctrl+C ends the instance as an end switch does.
    platform::endsignals::EndSignals endSignals;
    endSignals.onSignal = [&form](int) { form->EndWhenIdle(); };
    // Without the socket, other starts of the program cannot reach this instance (-Q, -S); it
    // serves its requests all the same.
    if (!listening)
        form->ShowError(u"Tuto instanci nelze ukončit ani aktivovat dalším spuštěním programu: "_s +
                            window.errorText(),
                        window.errorText());
    if (!SEmpty(Session.ParamDosBoxCmd))
        form->RunStartup(Session.ParamDosBoxCmd);

    QCoreApplication::exec();

    form.reset(); // its watcher lets the folder go
}

// The instance's lock for these arguments, taken before the window system is reached, so that an
// end switch given while this instance starts finds it starting. None when the arguments hold
// a switch that is not known (the start then says so) or an end switch.
std::optional<bool> TakeLockEarly(const QStringList &Args)
{
    TSession session;
    session.ExeDir = NormalDir(QFileInfo(u"/proc/self/exe"_s).canonicalPath());
    for (const QString &arg : Args) {
        if (!KnownSwitches.contains(SwitchOf(arg)) || !DecodeParams(session, arg))
            return std::nullopt;
    }
    if (session.CloseRequested || session.ExeDir.isEmpty())
        return std::nullopt;
    return platform::instance::acquireMutex(InstanceName(WorkFolder(session)));
}

void RunProgram(TSession &Session, const QStringList &Args, std::optional<bool> LockTaken = std::nullopt)
{
    Session.ExeDir = NormalDir(QCoreApplication::applicationDirPath());
    for (const QString &arg : Args) {
        if (!DecodeParams(Session, arg))
            return;
    }
    if (Session.CloseRequested) {
        CloseTessvar(Session);
        return;
    }
    const QString workDir = WorkFolder(Session);
    Session.InstanceCaption = GetFormCaption(workDir);
    const QString name = InstanceName(workDir);
    if (!(LockTaken ? *LockTaken : platform::instance::acquireMutex(name))) {
        if (SEmpty(Session.ParamDosBoxCmd))
            return;
        platform::msgbox::show(QGuiApplication::applicationDisplayName() +
                                   u" - program je již spuštěn.\r\n"_s +
                                   u"Nyní bude aktivovaná běžící instance."_s,
                               u"TESSVR64"_s, platform::msgbox::MB_OK);
        SetForeground(name);
        return;
    }
    RunFirstInstance(Session, workDir, name);
}

// True when the arguments only ask the running instance to end: every one is a known switch
// and one is an end switch, so no window can be shown and no display is needed.
bool EndsAnInstanceOnly(int argc, char **argv)
{
    bool end = false;
    for (int i = 1; i < argc; ++i) {
        const QString Switch = SwitchOf(QString::fromLocal8Bit(argv[i]));
        if (!KnownSwitches.contains(Switch))
            return false;
        end = end || EndSwitches.contains(Switch);
    }
    return end;
}

// The end switches without a window system: a core application is all that ending needs.
int EndInstanceHeadless(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(ApplicationTitle);
    try {
        TSession session;
        RunProgram(session, QCoreApplication::arguments().mid(1));
    } catch (const std::exception &E) {
        qWarning("%s", E.what());
    }
    return 0;
}

} // namespace

bool LoadQtTexts(QTranslator &Texts)
{
    return Texts.load(QLocale(QLocale::Czech, QLocale::Czechia), u"qtbase"_s, u"_"_s,
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

int TessvarMain(int argc, char **argv)
{
    platform::environment::load();
    InstallTestHooks();
    if (EndsAnInstanceOnly(argc, argv))
        return EndInstanceHeadless(argc, argv);
    // Without a display the windows cannot be made: said in one line, instead of the window
    // system's abort.
    if (platform::environment::value("QT_QPA_PLATFORM").isEmpty() &&
        platform::environment::value("DISPLAY").isEmpty() &&
        platform::environment::value("WAYLAND_DISPLAY").isEmpty()) {
        std::fputs("tessvar: no display: DISPLAY is not set (nor WAYLAND_DISPLAY, nor QT_QPA_PLATFORM)\n",
                   stderr);
        return 1;
    }
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<bool> lockTaken = TakeLockEarly(args);
    TessvarApplication app(argc, argv);
    QTranslator qtTexts; // removes itself from the application when it goes
    if (LoadQtTexts(qtTexts))
        QCoreApplication::installTranslator(&qtTexts);
    try {
        // The application's title; as its name rather than its display name, which the window
        // system would append to every window's caption.
        QCoreApplication::setApplicationName(ApplicationTitle);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        TSession session; // ends before the application: the DOSBox waiter is joined here
        RunProgram(session, QCoreApplication::arguments().mid(1), lockTaken);
    } catch (const std::exception &E) {
        platform::msgbox::show(ExceptionMessage(E), u"TESSVR64"_s, platform::msgbox::MB_OK);
    }
    return 0;
}
