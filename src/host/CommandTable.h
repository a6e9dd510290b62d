#pragma once
// The dispatcher's one table from command name to routine. The command of a request is compared
// exactly with each row's name, top to bottom; the first equal name selects the row. A command
// without a row is reported as unrecognised.
#include "request/TessvarUtils.h"

#include <QLatin1String>
#include <QString>

#include <span>

class TfrmTessvar64MainForm;

// What a row gets for one request.
struct TRequest
{
    const TStringList &List;     // the request's lines
    QString FileName;            // full path of the request file
    QString RequestDir;          // its folder with the trailing separator: the request folder
    TfrmTessvar64MainForm &Form; // the main form: chooser mode, DOSBox back to the front
};

// Reads what it needs from the request and calls its routine. Exceptions pass to the dispatcher,
// which adds them to the error list.
using TCommandRoutine = void (*)(const TRequest &Request);

struct TCommandRow
{
    QLatin1String Name;
    TCommandRoutine Routine;
};

[[nodiscard]] std::span<const TCommandRow> CommandTable();
// The routine of the first row named exactly Command; nullptr when there is none.
[[nodiscard]] TCommandRoutine FindCommandRoutine(const QString &Command);
