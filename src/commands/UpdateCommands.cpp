#include "commands/UpdateCommands.h"

#include "inhouse/uZUtils.h"
#include "platform/hostfs.h"

namespace {

constexpr int kInUseWaits = 6;
constexpr int kInUseWaitMs = 1000;

// The executable names in the order they are updated.
QStringList TargetNames()
{
    QStringList names;
    for (int n = 50; n >= 10; --n)
        names << QStringLiteral("Z%1.EXE").arg(n) << QStringLiteral("ZAVEX%1.EXE").arg(n);
    return names;
}

// One executable: a missing one, and the update file itself, need nothing. The old file stays
// whole until the copy is complete beside it.
bool UpdateFile(const QString &Source, const QString &Target)
{
    if (!platform::hostfs::fileExists(Target) || platform::hostfs::sameFile(Source, Target))
        return true;
    if ((platform::hostfs::fileAttributes(Target) & platform::hostfs::faDevice) != 0)
        return false; // a FIFO, a socket or a device node is never replaced: no use waiting for it
    for (int waits = 0; IsFileInUse(Target); ++waits) {
        if (waits == kInUseWaits)
            return false;
        Wait(kInUseWaitMs);
    }
    return platform::hostfs::copyReplacing(Source, Target, {.replaceReadOnly = true}).ok();
}

} // namespace

bool UpdateZEXE(const QString &FileName)
{
    if (!platform::hostfs::fileExists(FileName))
        return false;
    const QString folder = ExtractFilePath(FileName);
    bool succeeded = true;
    bool isTarget = false;
    for (const QString &name : TargetNames()) {
        succeeded = UpdateFile(FileName, folder + name) && succeeded;
        isTarget = isTarget || platform::hostfs::sameFile(FileName, folder + name);
    }
    // An update file that is one of the executables is the new version in place: it stays.
    if (succeeded && !isTarget)
        (void)DeleteFile(FileName);
    return succeeded;
}
