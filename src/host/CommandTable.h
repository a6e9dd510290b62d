#pragma once
// The dispatcher's one table from command name to routine. The command of a request is compared
// exactly with each row's name, top to bottom; the first equal name selects the row. A command
// without a row is reported as unrecognised.
#include "request/Request.h"

#include <span>

[[nodiscard]] std::span<const TCommandRow> CommandTable();
// The routine of the first row named exactly Command; nullptr when there is none.
[[nodiscard]] TCommandRoutine FindCommandRoutine(const QString &Command);
