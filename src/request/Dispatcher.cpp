#include "request/Dispatcher.h"

#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/exclusivefile.h"
#include "platform/hostfs.h"
#include "platform/memory.h"
#include "request/RequestFile.h"

#include <algorithm>

namespace {

// After a request this big, the memory it took is given back to the system at once.
constexpr qint64 BigRequestBytes = 4 << 20;

using platform::exclusivefile::ExclusiveFile;
using platform::exclusivefile::OpenStatus;

// Deletes a request that could not be opened as ours (read-only, or failing). Never while
// another process holds the file: its writer may have reopened it, and it is taken again.
TRequestOutcome DeleteUnopened(const QString &FileName)
{
    if (platform::exclusivefile::isHeldOpen(FileName))
        return TRequestOutcome::Kept;
    return DeleteFile(FileName) || !platform::hostfs::fileExists(FileName) ? TRequestOutcome::Done
                                                                           : TRequestOutcome::Kept;
}

// Deletes the handled request we hold open, unless its writer came back to it meanwhile.
TRequestOutcome DeleteHandled(ExclusiveFile &Stream)
{
    return platform::exclusivefile::stays(Stream.remove()) ? TRequestOutcome::Kept : TRequestOutcome::Done;
}

} // namespace

TRequestOutcome TRequestDispatcher::ExecuteRequestFile(const TRequestFile &File)
{
    if (File.Removals && File.Removals->Leaving(File.HostName))
        return TRequestOutcome::Kept; // still being deleted: looked at again once it is gone
    ExclusiveFile stream;
    bool big = false;
    try {
        const OpenStatus status =
            File.HostFolder ? stream.openIn(*File.HostFolder, File.HostName) : stream.open(File.FileName);
        if (status == OpenStatus::Missing)
            return TRequestOutcome::Done;
        if (status == OpenStatus::InUse)
            return TRequestOutcome::Kept; // its writer still holds it: taken when it closes it
        if (status != OpenStatus::Opened)
            return DeleteUnopened(File.FileName);
        if (stream.size() == 0 && File.FoundByListing && stream.changedWithin(EmptyFileSettleMs))
            return TRequestOutcome::Settling;
        big = stream.size() >= BigRequestBytes;
        RunRequest(stream, File.FileName);
    } catch (...) {
        // Whatever is not an exception of ours or of a library is swallowed.
    }
    if (big)
        platform::memory::giveBackFreeMemory();
    if (File.MoreFollow && File.Removals && File.HostFolder && stream.size() >= 0 &&
        File.Removals->Hand(stream, File.HostFolder, File.HostName, File.FoundByListing))
        return TRequestOutcome::Done;
    return DeleteHandled(stream);
}

// Reads the request and runs its command; an empty file is not read.
void TRequestDispatcher::RunRequest(ExclusiveFile &Stream, const QString &FileName)
{
    if (Stream.size() <= 0)
        return;
    qint64 taken = 0;
    std::optional<TStringList> List = ReadRequestList(
        [&Stream, &taken](char *Data, qint64 Size) {
            const qint64 n = Stream.read(Data, Size);
            taken += std::max<qint64>(n, 0);
            return n;
        },
        Stream.size());
    if (!List || taken == 0)
        return;
    List->SetAppDir(FHost.AppDir());
    Stream.share(); // others may open it while the command runs; it is deleted only if they did not
    const QString RequestDir = NormalDir(ExtractFilePath(FileName));
    const QString Command = SUpper(STrim(List->Values(QStringLiteral("COMMAND"))));
    RunCommand(Command, FFindRoutine(Command), TRequest{*List, FileName, RequestDir, FHost});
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
