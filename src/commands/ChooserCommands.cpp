#include "commands/ChooserCommands.h"

#include "commands/CommandFiles.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/gui/filedialogs.h"
#include "platform/hostfs.h"
#include "request/ResultFile.h"

namespace hostfs = platform::hostfs;
namespace filedialogs = platform::filedialogs;

namespace {

const QString AllFiles = QStringLiteral("Všechny soubory (*.*)|*.*");

// The chosen name as the one line of RESULT; a name from the file system cannot break the line.
// The characters U+0080..U+009F stay: the ANSI code page writes each as the one byte of that
// number, which is no control in the file, and in a DOS name they are bytes of a UTF-8 sequence
// that the code page leaves undefined (0x98 of "Ř" in 1250), so the name leads back to its file.
void WriteResult(const QString &Result, const QString &Name)
{
    if (SEmpty(Result))
        return;
    QString line;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= Name.size(); ++i) {
        const bool kept = i < Name.size() && Name[i].unicode() >= 0x80 && Name[i].unicode() <= 0x9F;
        if (i == Name.size() || kept) {
            line += OneLine(Name.mid(start, i - start));
            if (kept)
                line += Name[i];
            start = i + 1;
        }
    }
    ReplaceLinesFile(Result, {line});
}

} // namespace

QString NameForZavex(const QString &HostPath, bool Folder, bool Long)
{
    const QString dos = hostfs::toDosPath(HostPath);
    if (Long || dos == HostPath)
        return dos;
    const QString shortForm = Folder ? LongToShortPath(dos) : LongToShortFileName(dos);
    return SEmpty(shortForm) ? dos : shortForm;
}

void GetDir(const TStringList &List)
{
    QString dir = Param(List, "DIR", 1);
    const QString result = Param(List, "RESULT", 2);
    QString title = Param(List, "TITLE", 3);
    if (SEmpty(title))
        title = QStringLiteral("Vyberte složku");
    QString start = RealDirectoryExists(dir);
    if (start.isEmpty())
        start = QStringLiteral("\\");
    const bool exists = hostfs::directoryExists(dir);
    if (exists)
        dir = ShortToLongPath(dir);
    const std::optional<QString> chosen = filedialogs::chooseFolder(
        title, hostfs::toHostPath(start), exists ? hostfs::toHostPath(dir) : QString());
    if (!chosen)
        return;
    WriteResult(result, NameForZavex(*chosen, true, false));
}

void GetFile(const TStringList &List)
{
    QString file = Param(List, "FILE");
    const QString result = Param(List, "RESULT");
    QString title = Param(List, "TITLE");
    QString ext = Param(List, "EXT");
    QString extFilter = Param(List, "EXTFILTER");
    const bool longName = Flag(List, "LONGNAME");
    if (!SEmpty(file) && !longName)
        file = ShortToLongFileName(file);
    QString filter = AllFiles;
    if (!SEmpty(extFilter)) {
        if (!extFilter.endsWith(QLatin1Char('|')))
            extFilter += QLatin1Char('|');
        filter = extFilter + AllFiles;
    }
    if (SEmpty(ext) && !SEmpty(file))
        ext = ExtractFileExt(file);
    const QString initialDir = RealDirectoryExists(ExtractFilePath(file));
    if (SEmpty(title))
        title = QStringLiteral("Vyberte soubor");

    filedialogs::FileDialog dialog;
    dialog.save = Flag(List, "FILESAVE");
    dialog.title = title;
    dialog.filter = filter;
    dialog.defaultExt = SEmpty(ext) ? QString() : ext;
    dialog.initialDir = initialDir.isEmpty() ? QString() : hostfs::toHostPath(initialDir);
    dialog.fileName = ExtractFileName(file);
    dialog.overwritePrompt = Flag(List, "OVERVRITEQUESTION");
    dialog.fileMustExist = Flag(List, "FILEMUSTEXISTS");
    const std::optional<QString> chosen = filedialogs::chooseFile(dialog);
    if (!chosen)
        return;
    WriteResult(result, NameForZavex(*chosen, false, longName));
}
