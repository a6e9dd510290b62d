#include "commands/ProgramCommands.h"

#include "commands/ErrorMessage.h"
#include "inhouse/Exception.h"
#include "inhouse/controls/uZUtilsWindows.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/gui/msgbox.h"
#include "platform/gui/shell.h"
#include "platform/hostfs.h"
#include "platform/process.h"
#include "request/ResultFile.h"
#include "request/TessvarLib.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace hostfs = platform::hostfs;
namespace process = platform::process;
namespace windows = platform::windows;

namespace {

constexpr int kWindowPollMs = 100;

// A web or mail address ("https:", "mailto:"), not a drive letter.
bool IsAddress(const QString &Target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(Target).hasMatch();
}

// What the desktop opens rather than runs: an address, a folder, or a file that is no program.
bool IsDocument(const QString &Target)
{
    if (IsAddress(Target))
        return true;
    const QFileInfo info(hostfs::toHostPath(Target));
    return info.exists() && !(info.isFile() && info.isExecutable());
}

// The arguments of a Windows-style argument string.
QStringList SplitArguments(const QString &Params)
{
    return process::splitCommandLine(QStringLiteral("x ") + Params).mid(1);
}

// Waits for the end of Pid with the event loop alive; its first top-level window, once it has
// one, is brought to the front. True when the program ended.
bool WaitRaisingFirstWindow(qint64 Pid)
{
    for (bool raised = false;;) {
        if (process::waitForExitWithEvents(Pid, raised ? -1 : kWindowPollMs))
            return true;
        if (raised)
            return false; // the wait itself failed
        const QList<windows::WindowId> found = windows::windowsOfProcess(Pid);
        if (!found.isEmpty()) {
            (void)ForceForegroundWindow(found.first());
            raised = true;
        }
    }
}

} // namespace

void RunExeRequest(const TStringList &List, const QString &RequestDir, bool AndWait)
{
    const QString file = CompleteFileName(GetParametr(List, QStringLiteral("FILE")), RequestDir, true);
    const QString param = CompleteFileName(GetParametr(List, QStringLiteral("PARAM"), 1), RequestDir, true);
    if (!AndWait)
        RunExe64(file, param, QString());
    else
        RunExeAndWait64(SEmpty(param) ? file : file + QLatin1Char(' ') + param);
}

void RunExe64(const QString &FileName, const QString &Params, const QString &ShowMode)
{
    Q_UNUSED(ShowMode);
    if (FileName.isEmpty())
        return;
    try {
        if (IsDocument(FileName)) {
            (void)process::openWithShell(FileName);
            return;
        }
        const process::Started started = process::start(QStringList{FileName} + SplitArguments(Params));
        if (started.ok())
            process::reapWhenEnded(started.pid); // nobody waits for the program
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("RunExe"), &e);
    }
}

int RunExeAndWait64(const QString &CommandLine)
{
    if (CommandLine.isEmpty())
        return 0;
    try {
        const process::Started started = process::startCommandLine(CommandLine);
        if (!started.ok()) {
            platform::msgbox::show(started.errorText, QStringLiteral("TESSVAR"),
                                   platform::msgbox::MB_ICONERROR);
            return 0;
        }
        return WaitRaisingFirstWindow(started.pid) ? 1 : 0;
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("RunExeAndWait"), &e);
        return 0;
    }
}

void ShowWWW64(const TStringList &List)
{
    try {
        const QString address = GetParametr(List, QStringLiteral("WWW"), 1);
        if (address.isEmpty())
            return;
        (void)process::openWithShell(SStrTran(address, QStringLiteral("*&*"), QStringLiteral("&")));
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("ShowWWW"), &e);
    }
}

void CreateShortCut64(const TStringList &List)
{
    try {
        const QString file = GetParametr(List, QStringLiteral("FILE"), 1);
        QString link = GetParametr(List, QStringLiteral("LINK"), 2);
        const QString desktop = platform::shell::desktopFolder();
        if (file.isEmpty())
            return;
        if (SEmpty(link))
            link = ChangeFileExt(ExtractFileName(file), QStringLiteral(".desktop"));
        QString linkPath;
        MdShortcut(file, QString(), link, NormalDir(desktop), QString(), linkPath);
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("CreateShortCut"), &e);
    }
}

void MdShortcut(const QString &FileName, const QString &Arguments, const QString &LinkName, QString Folder,
                const QString &IconFile, QString &LinkPath)
{
    if (Folder.isEmpty())
        throw EInOutError(QStringLiteral("Nelze vytvořit adresář \"\"."));
    Folder = NormalDir(Folder);
    (void)hostfs::createDirectories(Folder);
    LinkPath = Folder + ChangeFileExt(LinkName, QStringLiteral(".desktop"));
    const platform::shell::Link link{ChangeFileExt(ExtractFileName(LinkPath), QString()),
                                     hostfs::toHostPath(FileName), Arguments,
                                     hostfs::toHostPath(ExtractFilePath(FileName)),
                                     IconFile.isEmpty() ? QString() : hostfs::toHostPath(IconFile)};
    try {
        WriteBytesFile(LinkPath, platform::shell::desktopEntry(link));
        // Desktops start only launchers that may be executed.
        const QString host = hostfs::toHostPath(LinkPath);
        QFile::setPermissions(host, QFile::permissions(host) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    } catch (const Exception &) {
        // A launcher that cannot be saved is not reported.
    }
}

windows::WindowId SaveForegroundWindow(const QString &FileName)
{
    const windows::WindowId window = windows::activeWindow();
    WriteLinesFile(FileName, {QString::number(window)});
    return window;
}
