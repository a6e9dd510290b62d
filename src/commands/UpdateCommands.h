#pragma once
// UPDATEEXE: replaces Zavex's executables by a new version.
#include <QString>

// Replaces every existing "Z<n>.EXE" and "ZAVEX<n>.EXE" (n from 50 down to 10) in FileName's folder
// by a copy of FileName, then deletes FileName. An executable in use is waited for, up to six
// seconds; one that stays in use or cannot be replaced makes the run fail, the others are still
// replaced and FileName stays for a later run. True when every executable found was replaced.
bool UpdateZEXE(const QString &FileName);
