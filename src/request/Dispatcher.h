#pragma once
// The dispatcher: one request file from its exclusive open to its deletion. It reads the file,
// finds the routine of its command, runs it and reports what fails through its host.
#include "request/Request.h"

class TRequestDispatcher
{
public:
    // The routine of a command name, nullptr when there is none (the program's one command table).
    using TFindRoutine = TCommandRoutine (*)(const QString &Command);

    TRequestDispatcher(TRequestHost &Host, TFindRoutine FindRoutine) : FHost(Host), FFindRoutine(FindRoutine)
    {}

    // Handles one request file: reads it unless another process holds it, runs its command,
    // reports what fails, deletes it. Never raises.
    void ExecuteRequestFile(const QString &FileName);
    // Runs one command's routine: no routine is an unrecognised command; an exception of ours or
    // of a library becomes a row of the error list.
    void RunCommand(const QString &Command, TCommandRoutine Routine, const TRequest &Request);

private:
    TRequestHost &FHost;
    TFindRoutine FFindRoutine;
};
