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
#include "platform/gui/instance.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"
#include "platform/pathform.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString ApplicationTitle = QStringLiteral("Podpora účetnictví Zavex pro DOSBOX");
const QStringList EndSwitches = {u"-Q"_s, u"-U"_s, u"/Q"_s, u"/U"_s};
const QStringList KnownSwitches = EndSwitches + QStringList{u"-P"_s, u"-S"_s, u"-C"_s, u"-I"_s, u"/P"_s};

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
    (void)platform::instance::postMessage(MainWindowClass, InstanceName(WorkFolder(Session)),
                                          platform::instance::Message::Quit);
}

void SetForeground(const QString &Name)
{
    (void)platform::instance::postMessage(MainWindowClass, Name, platform::instance::Message::ShowDosBox);
}

namespace {

// When this returns, the program shuts its parts down and the process exits.
void RunFirstInstance(TSession &Session, const QString &WorkDir, const QString &Name)
{
    Session.DosBox.DosBoxCfgPath = DosBoxConfigPath(NormalDir(WorkDir), Session.ParamCfgFile);
    platform::hostfs::setDriveTable(platform::hostfs::parseDosboxMounts(Session.DosBox.DosBoxCfgPath));
    const QString requestDir = RequestFolder(WorkDir);
    if (!platform::hostfs::directoryExists(requestDir))
        (void)QDir().mkdir(platform::hostfs::toHostPath(requestDir)); // one level; a failure is not reported
    (void)DeleteFiles(requestDir + u"*.PAR"_s);

    auto form = std::make_unique<TfrmTessvar64MainForm>(Session);
    form->SetAppPath(WorkDir);
    form->LoadSpyDirectory(requestDir, u"*.PAR"_s);
    form->move(-form->width(), -form->height());
    form->setWindowTitle(Session.InstanceCaption);
    platform::instance::MessageWindow window;
    window.onMessage = [&form](platform::instance::Message What) {
        if (What == platform::instance::Message::Quit)
            form->EndWhenIdle();
        else
            form->ShowDosBox();
    };
    // A logout, kill or Ctrl+C ends the instance as an end switch does.
    platform::endsignals::EndSignals endSignals;
    endSignals.onSignal = [&form](int) { form->EndWhenIdle(); };
    // Without the socket, other starts of the program cannot reach this instance (-Q, -S); it
    // serves its requests all the same.
    if (!window.listen(MainWindowClass, Name))
        form->ShowError(u"Tuto instanci nelze ukončit ani aktivovat dalším spuštěním programu: "_s +
                            window.errorText(),
                        window.errorText());
    if (!SEmpty(Session.ParamDosBoxCmd))
        form->RunStartup(Session.ParamDosBoxCmd);

    QCoreApplication::exec();

    form.reset(); // its watcher lets the folder go
}

void RunProgram(TSession &Session, const QStringList &Args)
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
    if (!platform::instance::acquireMutex(name)) {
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
        RunProgram(session, QCoreApplication::arguments().mid(1));
    } catch (const std::exception &E) {
        platform::msgbox::show(ExceptionMessage(E), u"TESSVR64"_s, platform::msgbox::MB_OK);
    }
    return 0;
}
