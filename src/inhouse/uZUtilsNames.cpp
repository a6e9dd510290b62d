// Long names and the 8.3 names that the DOS program can use.
#include "inhouse/uZPathParts.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/hostfs.h"

#include <algorithm>

namespace hostfs = platform::hostfs;

namespace {

// Without a dot the name keeps at most eight characters; after the dot the extension keeps at most
// three.
constexpr qsizetype kBaseLength = 8;
constexpr qsizetype kExtensionLength = 3;

// The characters a DOS name keeps besides the dot and the wildcard: letters, digits and "~", "-"
// and "_".
bool isDosCharacter(QChar c)
{
    return CharIsAlpha(c) || CharIsDigit(c) || CharInList(c, {u'~', u'-', u'_'});
}

// Adds the DOS form of one component of a folder path to Result.
void appendShortComponent(QString &Result, const QString &Component, bool SeparatorBehind, QChar Sep)
{
    // The name cut to 8.3, with its extension and no wildcard; it is used as is when it matches
    // the component, and as the fallback when the file system gives no short form.
    const QString dosName = DosFileName(Component, false, false);
    // A drive ("C:") is its own short form. A name outside ASCII is not, even when it fits 8.3:
    // DOSBox shows it by its UTF-8 bytes, and only the file system knows them.
    const bool ascii =
        std::all_of(Component.cbegin(), Component.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // After either case Result ends with Sep, even for a last component that had no separator.
    if ((dosName == Component && ascii) ||
        (Result.isEmpty() && Component.size() == 2 && pathparts::hasDrive(Component))) {
        Result += Component + Sep;
        return;
    }
    // The file system shortens the whole path so far, so the short form of a component fits the
    // folder it is in.
    QString shortForm = ShortFileName(Result + Component + (SeparatorBehind ? QString(Sep) : QString()));
    if (SEmpty(shortForm)) {
        Result += dosName + Sep;
        return;
    }
    // The short form is a whole path; only its last component is added to Result.
    if (pathparts::isSeparator(shortForm.back()))
        shortForm.chop(1);
    const qsizetype at = pathparts::lastSeparator(shortForm);
    if (at >= 0)
        Result += shortForm.mid(at + 1) + Sep;
    else
        Result = SeparatorBehind ? shortForm + Sep : shortForm;
}

// Calls Visit(component, separatorBehind) for each component from the left.
template <typename Visit> void forEachComponent(const QString &Path, Visit visit)
{
    qsizetype start = 0;
    while (start < Path.size()) {
        // The index is counted from start. For "a\b\c" the visits are ("a\", true), ("b\", true),
        // ("c", false); a trailing separator gives no empty last visit, and an empty Path gives
        // none.
        const qsizetype at = pathparts::firstSeparator(QStringView(Path).mid(start));
        if (at < 0) {
            visit(Path.mid(start), false);
            return;
        }
        visit(Path.mid(start, at + 1), true);
        start += at + 1;
    }
}

} // namespace

QString DosFileName(const QString &Name, bool AllowWildcard, bool NoExtension)
{
    qsizetype end = Name.size(); // characters are taken while what is left is not blank
    // Blanks and control characters at the end are dropped before any character is taken.
    while (end > 0 && Name[end - 1].unicode() <= 0x20)
        --end;
    QString result;
    qsizetype dot = 0; // 1-based position of the dot in the result, 0 while there is none
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = Name[i];
        const bool isDot = c == QLatin1Char('.');
        // Skipped: any character outside the DOS set, any dot after the first one, every dot when
        // NoExtension is set, and "*" unless AllowWildcard.
        if (!isDosCharacter(c) && !(isDot && !NoExtension && dot == 0) &&
            !(c == QLatin1Char('*') && AllowWildcard))
            continue;
        if (isDot)
            dot = result.size() + 1;
        // Example "Long File Name.text": blanks are skipped, "LongFile" fills the base, "Name" is
        // skipped, the dot is kept, "tex" fills the extension and the last "t" ends it, giving
        // "LongFile.tex". Case is kept.
        if (dot == 0 && result.size() >= kBaseLength) {
            if (NoExtension)
                break;
            continue; // a later dot may still start the extension
        }
        if (dot != 0 && result.size() - dot >= kExtensionLength)
            break;
        result += c;
    }
    return result;
}

QString ShortFileName(const QString &Name)
{
    return hostfs::shortPathName(Name);
}

QString LongToShortFileName(const QString &Name)
{
    return ShortFileName(Name);
}

QString OriLongToShortPath(const QString &Name)
{
    return ShortFileName(Name);
}

QString LongToShortPath(const QString &Dir)
{
    if (SEmpty(Dir))
        return QString();
    const QChar sep = pathparts::separatorFor(Dir);
    QString result;
    forEachComponent(Dir, [&](QString component, bool separatorBehind) {
        if (separatorBehind)
            component.chop(1);
        appendShortComponent(result, component, separatorBehind, sep);
    });
    // When the folder exists but the path built one component at a time does not, the file
    // system's short form of the whole path is used instead.
    if (hostfs::directoryExists(Dir) && !hostfs::directoryExists(result))
        result = OriLongToShortPath(Dir);
    return result;
}

QString GetLongName(const QString &Name, bool &NotFound)
{
    NotFound = false;
    QString path = Name;
    const bool separatorBehind = !path.isEmpty() && pathparts::isSeparator(path.back());
    if (separatorBehind)
        path.chop(1);
    // A drive alone, a server share alone or an empty name has no long form to find and comes back
    // unchanged.
    if (path.size() <= ExtractFileDrive(path).size())
        return Name;
    const QList<hostfs::FindEntry> found = hostfs::findFiles(path);
    if (found.isEmpty()) {
        NotFound = true;
        return Name;
    }
    // Only the last component is replaced, by the first match; a trailing separator comes back as
    // the same character.
    return ExtractFilePath(path) + found.front().name + (separatorBehind ? Name.right(1) : QString());
}

QString ShortToLongFileName(const QString &Name)
{
    QString result;
    bool notFound = false;
    forEachComponent(Name, [&](const QString &component, bool) {
        // Each component is looked up beneath the already long prefix. After the first one that is
        // not found, the rest are skipped and Name is returned whole.
        if (!notFound)
            result = GetLongName(result + component, notFound);
    });
    return notFound ? Name : result;
}

QString ShortToLongPath(const QString &Path)
{
    const bool drive = Path.size() == 2 && pathparts::hasDrive(Path);
    const bool driveRoot = Path.size() == 3 && pathparts::hasDrive(Path) && pathparts::isSeparator(Path[2]);
    // Roots ("\", "C:", "C:\", "\\server\share") have no long form and are returned as given.
    if (Path.isEmpty() || (Path.size() == 1 && pathparts::isSeparator(Path[0])) || drive || driveRoot ||
        IsServerName(Path))
        return Path;
    const QList<hostfs::FindEntry> found = hostfs::findFiles(Path);
    const QString name = found.isEmpty() ? QString() : found.front().name;
    const QString dir = ExtractFileDir(Path);
    // A name with no folder part comes back as the match's name, which is empty when nothing
    // matches.
    if (dir.isEmpty())
        return name;
    QString result = ShortToLongFileName(dir);
    if (!pathparts::isSeparator(result.back()))
        result += pathparts::separatorFor(Path);
    return result + name;
}
