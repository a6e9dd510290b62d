#include "host/CommandTable.h"

#include "commands/ChooserCommands.h"
#include "commands/ClipboardCommands.h"
#include "commands/DeviceCommands.h"
#include "commands/EETCommands.h"
#include "commands/FileCommands.h"
#include "commands/HttpCommands.h"
#include "commands/MailCommands.h"
#include "commands/ProgramCommands.h"
#include "commands/RegisterCommands.h"
#include "commands/UpdateCommands.h"
#include "commands/XmlCommands.h"
#include "commands/ZipCommands.h"
#include "dosbox/DosBox.h"
#include "eet/gui/CertCommands.h"
#include "payment/gui/POSDialog.h"
#include "platform/process.h"
#include "request/TessvarLib.h"

namespace {

// Opens a document, web address or mail address in the desktop's program for it: nothing is
// reported when it fails.
void OpenThroughShell(const QString &Target)
{
    (void)platform::process::openWithShell(Target);
}

void DoNothing(const TRequest &) {}

// One row per command, in the order in which they are compared. The full order, for rows that
// join later: RENAMEFILE WWW PARWWW MAIL FTPGET FTPRECEIVE FTPSEND EXCEL RUNEXE RUNEXEANDWAIT
// CHECKVAT CHECKPLATCE INSOLVENCE FILETOBASE ZIP UNZIP HTTPPOST STATISTIKA SHORTCUT GETDISCS
// PLATTERMCSPOR AWINHANDLE GETPRINTERS TOCLIPBOARD FROMCLIPBOARD CONVUTFTO1250 X QUIT FILECOPY
// SENDMAIL VALIDATEXML GETDIR GETFILE XMLROZVVYSL MD5 UPDATEEXE EET CERT CERTINFO.
const TCommandRow Rows[] = {
    {QLatin1String("RENAMEFILE"), [](const TRequest &R) { RenameFileRequest(R.List, R.RequestDir); }},
    {QLatin1String("WWW"), [](const TRequest &R) { OpenThroughShell(Param(R.List, "WWW", 1)); }},
    {QLatin1String("PARWWW"), [](const TRequest &R) { ShowWWW64(R.List); }},
    {QLatin1String("MAIL"),
     [](const TRequest &R) { OpenThroughShell(QStringLiteral("mailto:") + Param(R.List, "MAIL", 1)); }},
    {QLatin1String("FTPGET"),
     [](const TRequest &R) { FTPFileReceive64(R.List, R.RequestDir, false, R.Host.EndRequest()); }},
    {QLatin1String("FTPRECEIVE"),
     [](const TRequest &R) { FTPFileReceive64(R.List, R.RequestDir, true, R.Host.EndRequest()); }},
    {QLatin1String("FTPSEND"),
     [](const TRequest &R) { FTPSendRequest(R.List, R.RequestDir, R.Host.EndRequest()); }},
    {QLatin1String("EXCEL"),
     [](const TRequest &R) {
         OpenThroughShell(CompleteFileName(Param(R.List, "FILE", 1), R.RequestDir, true));
     }},
    {QLatin1String("RUNEXE"), [](const TRequest &R) { RunExeRequest(R.List, R.RequestDir, false); }},
    {QLatin1String("RUNEXEANDWAIT"), [](const TRequest &R) { RunExeRequest(R.List, R.RequestDir, true); }},
    {QLatin1String("CHECKVAT"),
     [](const TRequest &R) { CheckVATS(R.List, R.RequestDir, R.Host.EndRequest()); }},
    {QLatin1String("CHECKPLATCE"),
     [](const TRequest &R) { CheckNespolehlivyPlatceDPH(R.List, R.RequestDir, R.Host.EndRequest()); }},
    {QLatin1String("INSOLVENCE"),
     [](const TRequest &R) { InsolvencniRejstrik(R.List, R.RequestDir, R.Host.EndRequest()); }},
    {QLatin1String("FILETOBASE"), [](const TRequest &R) { FileToBase(R.List); }},
    {QLatin1String("ZIP"), [](const TRequest &R) { ZpFiles(R.List); }},
    {QLatin1String("UNZIP"), [](const TRequest &R) { UZpFiles(R.List); }},
    {QLatin1String("HTTPPOST"), [](const TRequest &R) { HTTPPost64(R.List, R.Host.EndRequest()); }},
    {QLatin1String("STATISTIKA"), DoNothing},
    {QLatin1String("SHORTCUT"), [](const TRequest &R) { CreateShortCut64(R.List); }},
    {QLatin1String("GETDISCS"), [](const TRequest &R) { GetDiscs(R.List, R.RequestDir); }},
    {QLatin1String("PLATTERMCSPOR"), [](const TRequest &R) { RunPosDialog(R.List); }},
    {QLatin1String("AWINHANDLE"), [](const TRequest &R) { SaveForegroundWindow(Param(R.List, "FILE", 0)); }},
    {QLatin1String("GETPRINTERS"), [](const TRequest &R) { GetPrinters(Param(R.List, "FILE", 0)); }},
    {QLatin1String("TOCLIPBOARD"), [](const TRequest &R) { ToClipBoard(Param(R.List, "FILE", 0)); }},
    {QLatin1String("FROMCLIPBOARD"), [](const TRequest &R) { FromClipBoard(Param(R.List, "FILE", 0)); }},
    {QLatin1String("CONVUTFTO1250"), [](const TRequest &R) { ConvFileUtfTo1250(R.List, R.RequestDir); }},
    {QLatin1String("X"), [](const TRequest &) { DisableCloseButton(true); }},
    {QLatin1String("QUIT"), DoNothing},
    {QLatin1String("FILECOPY"), [](const TRequest &R) { FileCopy(R.List, R.RequestDir); }},
    {QLatin1String("SENDMAIL"), [](const TRequest &R) { (void)SendMail(R.List); }},
    {QLatin1String("VALIDATEXML"), [](const TRequest &R) { (void)ValidateXML(R.List); }},
    {QLatin1String("GETDIR"),
     [](const TRequest &R) {
         R.Host.RunChooser(QStringLiteral("Výběr adresáře"), [&R] { GetDir(R.List); });
     }},
    {QLatin1String("GETFILE"),
     [](const TRequest &R) {
         R.Host.RunChooser(QStringLiteral("Výběr souboru"), [&R] { GetFile(R.List); });
     }},
    {QLatin1String("XMLROZVVYSL"), [](const TRequest &R) { (void)XMLRozvVysl(R.List); }},
    {QLatin1String("MD5"), [](const TRequest &R) { MD5(R.List); }},
    {QLatin1String("UPDATEEXE"), [](const TRequest &R) { UpdateZEXE(Param(R.List, "FILE", 0)); }},
    {QLatin1String("EET"), [](const TRequest &R) { SendToEET(R); }},
    {QLatin1String("CERT"),
     [](const TRequest &R) {
         R.Host.RunChooser(QStringLiteral("Výběr souboru"), [&R] { (void)Cert(R.List); });
     }},
    {QLatin1String("CERTINFO"), [](const TRequest &R) { (void)CertInfo(R.List); }},
};

} // namespace

std::span<const TCommandRow> CommandTable()
{
    return Rows;
}

TCommandRoutine FindCommandRoutine(const QString &Command)
{
    for (const TCommandRow &Row : Rows) {
        if (Command == Row.Name)
            return Row.Routine;
    }
    return nullptr;
}
