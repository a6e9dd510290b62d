#include "request/Dispatcher.h"

#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/exclusivefile.h"
#include "platform/hostfs.h"
#include "request/RequestFile.h"

namespace {

using platform::exclusivefile::OpenStatus;

// Deletes a handled request. Never while another process holds the file: its writer may have
// reopened it, and the next pass after its close takes it again.
void DeleteRequestFile(const QString &FileName)
{
    if (!platform::exclusivefile::isHeldOpen(FileName))
        (void)DeleteFile(FileName);
}

} // namespace

void TRequestDispatcher::ExecuteRequestFile(const QString &FileName)
{
    try {
        if (!platform::hostfs::fileExists(FileName))
            return;
        const QString RequestDir = NormalDir(ExtractFilePath(FileName));
        {
            platform::exclusivefile::ExclusiveFile stream;
            const OpenStatus status = stream.open(FileName);
            if (status == OpenStatus::InUse || status == OpenStatus::Missing)
                return; // its writer still holds it, or it is gone: a later pass takes it
            QByteArray bytes;
            if (status == OpenStatus::Opened && stream.size() > 0 && stream.readAll(&bytes) &&
                !bytes.isEmpty()) {
                const TStringList List = LoadRequestList(bytes);
                const QString Command = SUpper(STrim(List.Values(QStringLiteral("COMMAND"))));
                RunCommand(Command, FFindRoutine(Command), TRequest{List, FileName, RequestDir, FHost});
            }
        }
        DeleteRequestFile(FileName);
    } catch (...) {
        // Whatever is not an exception of ours or of a library is swallowed.
        DeleteRequestFile(FileName);
    }
}

void TRequestDispatcher::RunCommand(const QString &Command, TCommandRoutine Routine, const TRequest &Request)
{
    try {
        if (!Routine) {
            FHost.ShowError(QStringLiteral("Neznámý parametr pro TESSVAR64.EXE: ") + Command, QString());
            return;
        }
        Routine(Request);
    } catch (const std::exception &E) {
        const QString Message = ExceptionMessage(E);
        FHost.ShowError(QStringLiteral("Chyba ve funkci ") + Command + QLatin1Char(' ') + Message, Message);
    }
}
