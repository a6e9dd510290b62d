#include "commands/ClipboardCommands.h"

#include "commands/CommandFiles.h"
#include "commands/ErrorMessage.h"
#include "inhouse/uZUtils.h"
#include "platform/gui/clipboard.h"
#include "platform/hostfs.h"
#include "request/RequestFile.h"
#include "request/ResultFile.h"

void ToClipBoard(const QString &FileName)
{
    if (!platform::hostfs::fileExists(FileName))
        return;
    try {
        const TStringList lines = LoadRequestList(ReadWholeFile(FileName));
        QString text;
        for (const QString &line : lines.Lines())
            text += line + QStringLiteral("\r\n");
        platform::clipboard::setText(text);
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("CToClipBoard"), &e);
    }
    (void)DeleteFile(FileName);
}

void FromClipBoard(const QString &FileName)
{
    try {
        WriteLinesFile(FileName, ParseRequestText(platform::clipboard::text()).Lines());
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("FromClipBoard"), &e);
    }
}
