#pragma once
// The folder and file choosers: the user picks a name, which goes back to Zavex in a result file.
#include "request/TessvarUtils.h"

#include <QString>

// GETDIR: DIR (1), RESULT (2), TITLE (3, "Vyberte složku" when blank). The folder dialog opens in
// the longest existing part of DIR with DIR preselected; a confirmed folder is written to RESULT
// as one line, in its DOS form (X:\SHORT~1\) when DOSBox mounts it, else as the host path.
// Cancel writes nothing. A RESULT that cannot be written raises.
void GetDir(const TStringList &List);
// GETFILE, every key by name: FILE, RESULT, TITLE ("Vyberte soubor"), EXT, EXTFILTER ("text|mask|"
// pairs, offered before "Všechny soubory (*.*)|*.*"), and the flags (on when not blank)
// OVERVRITEQUESTION, FILEMUSTEXISTS, FILESAVE (a save dialog, else an open one) and LONGNAME (the
// long form in place of the DOS 8.3 form). A confirmed name is written to RESULT as one line;
// cancel writes nothing. A RESULT that cannot be written raises.
void GetFile(const TStringList &List);

// A host path as Zavex reads it: inside a folder that DOSBox mounts its "X:\..." form, short (8.3)
// unless Long is asked and where the file or folder exists; outside every mount the host path.
[[nodiscard]] QString NameForZavex(const QString &HostPath, bool Folder, bool Long);
