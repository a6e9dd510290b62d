#pragma once
// The archive commands: ZIP packs a folder's files into a zip archive, UNZIP unpacks one (or only
// tests it), each with an optional result file, progress file and progress window (TZip).
#include "request/TessvarUtils.h"

// ZIP: DIRECTORY, FILENAME, MASK, RESULTFILE, PROGRESSFILE and the flags RECURSE, STOREPATH,
// CHECK and PROGRESSBAR (on when not blank), all by name; names used as the request gives them.
void ZpFiles(const TStringList &List);
// UNZIP: DIRECTORY, FILENAME, MASK, RESULTFILE, PROGRESSFILE and the flags RESTOREPATH, TESTONLY
// and PROGRESSBAR. A failed run without a result file shows the "ZZIP" box.
void UZpFiles(const TStringList &List);
