#pragma once
// The dispatcher: one request file from its exclusive open to its deletion. It reads the file,
// finds the routine of its command, runs it and reports what fails through its host.
#include "platform/exclusivefile.h"
#include "platform/fd.h"
#include "request/Removals.h"
#include "request/Request.h"

#include <memory>

// One request file as a pass hands it over.
struct TRequestFile
{
    QString FileName;            // full path of the request file, as the pass names it
    QString HostName;            // its name in HostFolder, when the pass holds its folder open
    bool FoundByListing = false; // listed rather than reported closed after writing or moved in
    std::shared_ptr<const platform::UniqueFd> HostFolder; // the folder on the host, open for the pass
    // Where a run of requests leaves the handled ones to be deleted (with HostFolder), else they
    // are deleted in place; a name on its way out there is not taken.
    TRequestRemovals *Removals = nullptr;
    bool MoreFollow = false; // more requests of the run follow: its deletion goes to Removals
};

enum class TRequestOutcome {
    Done,     // run, or deleted unread, or gone
    Kept,     // held open, or not deleted: look at it again when it is closed or at a later pass
    Settling, // listed, empty and just made: its writer's open may not have begun; look again soon
};

class TRequestDispatcher
{
public:
    // The routine of a command name, nullptr when there is none (the program's one command table).
    using TFindRoutine = TCommandRoutine (*)(const QString &Command);

    TRequestDispatcher(TRequestHost &Host, TFindRoutine FindRoutine) : FHost(Host), FFindRoutine(FindRoutine)
    {}

    // How long an empty listed file must have been left alone before it is taken as an empty
    // request: an open that makes a file shows it a moment before the open counts.
    static constexpr int EmptyFileSettleMs = 500;

    // Handles one request file: reads it unless another process holds it, runs its command,
    // reports what fails, deletes it unless someone opened it meanwhile. Never raises.
    TRequestOutcome ExecuteRequestFile(const TRequestFile &File);
    void ExecuteRequestFile(const QString &FileName)
    {
        (void)ExecuteRequestFile(TRequestFile{FileName, {}, false, {}, nullptr, false});
    }
    // Runs one command's routine: no routine is an unrecognised command; an exception of ours or
    // of a library becomes a row of the error list.
    void RunCommand(const QString &Command, TCommandRoutine Routine, const TRequest &Request);

private:
    void RunRequest(platform::exclusivefile::ExclusiveFile &Stream, const QString &FileName);

    TRequestHost &FHost;
    TFindRoutine FFindRoutine;
};
