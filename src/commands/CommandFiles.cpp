#include "commands/CommandFiles.h"

#include "inhouse/Exception.h"
#include "request/ResultFile.h"

namespace hostfs = platform::hostfs;

void ReplaceLinesFile(const QString &FileName, const QStringList &Lines, int CodePage)
{
    const QByteArray bytes = EncodeLines(Lines, CodePage);
    ReplaceFileWith(FileName, [&bytes](hostfs::OutputFile &Out) { return Out.write(bytes); });
}

void ReplaceFileWith(const QString &FileName, const std::function<bool(hostfs::OutputFile &)> &Fill)
{
    RaiseWhenNotWritten(FileName, hostfs::replaceFile(FileName, Fill, {.replaceReadOnly = true}));
}
