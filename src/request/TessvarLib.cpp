/*
 * Completes a bare file name with Dir: with Dir "C:\w\", "a.txt" becomes "C:\w\a.txt" (with
 * MustExist only if that file exists, else "a.txt"), while "C:a.txt" comes back unchanged.
 */
#include "request/TessvarLib.h"

#include "platform/hostfs.h"

QString CompleteFileName(const QString &Name, const QString &Dir, bool MustExist)
{
    const bool hasFolder = Name.contains(QLatin1Char('\\')) || Name.contains(QLatin1Char('/')) ||
                           Name.contains(QLatin1Char(':'));
    if (hasFolder)
        return Name;
    const QString joined = Dir + Name;
    if (!MustExist)
        return joined;
    return platform::hostfs::fileExists(joined) ? joined : Name;
}
