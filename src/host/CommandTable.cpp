#include "host/CommandTable.h"

#include "host/DosBox.h"
#include "host/core/TessvarLib.h"
#include "platform/process.h"

namespace {

QString Param(const TRequest &R, const char *Key, int Index)
{
    return GetParametr(R.List, QLatin1String(Key), Index);
}

// ShellExecute of a document, web address or mail address: nothing is reported when it fails.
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
    {QLatin1String("WWW"), [](const TRequest &R) { OpenThroughShell(Param(R, "WWW", 1)); }},
    {QLatin1String("MAIL"),
     [](const TRequest &R) { OpenThroughShell(QStringLiteral("mailto:") + Param(R, "MAIL", 1)); }},
    {QLatin1String("EXCEL"),
     [](const TRequest &R) { OpenThroughShell(CompleteFileName(Param(R, "FILE", 1), R.RequestDir, true)); }},
    {QLatin1String("STATISTIKA"), DoNothing},
    {QLatin1String("X"), [](const TRequest &) { DisableCloseButton(true); }},
    {QLatin1String("QUIT"), DoNothing},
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
