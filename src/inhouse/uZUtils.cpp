// Ranges, waiting, system facts, files, folder names and the foreground window.
#include "inhouse/uZUtils.h"

#include "inhouse/Exception.h"
#include "inhouse/uZPathParts.h"
#include "inhouse/uZStrUtils.h"
#include "platform/eventloop.h"
#include "platform/hostfs.h"

#include <QLibraryInfo>
#include <QVersionNumber>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace hostfs = platform::hostfs;

bool Between(int V, int Lo, int Hi)
{
    return Lo <= V && V <= Hi;
}

bool Between(long double V, long double Lo, long double Hi)
{
    return Lo <= V && V <= Hi;
} // NaN: false

QString IIf(bool Cond, const QString &A, const QString &B)
{
    return Cond ? A : B;
}

bool StrInList(const QString &S, std::initializer_list<QString> list)
{
    return std::find(list.begin(), list.end(), S) != list.end();
}

bool CharInList(QChar C, std::initializer_list<QChar> list)
{
    return std::find(list.begin(), list.end(), C) != list.end();
}

bool IntInList(int I, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), I) != list.end();
}

void Wait(int Ms)
{
    platform::eventloop::wait(Ms);
}

QString GetSystemDir()
{
    return QStringLiteral("/usr/bin/");
}

// The version of the toolkit that plays the shell's part: major in the high 16 bits, minor in the low.
std::uint32_t GetShellVersion()
{
    static std::atomic<std::uint32_t> cached{0};
    if (cached == 0) {
        const QVersionNumber v = QLibraryInfo::version();
        cached = (static_cast<std::uint32_t>(v.majorVersion()) << 16) |
                 (static_cast<std::uint32_t>(v.minorVersion()) & 0xFFFFu);
    }
    return cached;
}

bool CopyFile(const QString &Source, const QString &Target, bool FailIfExists)
{
    return hostfs::copyFile(Source, Target, FailIfExists);
}

// What blocks a delete on Windows (read-only, hidden, system) does not here: a file's own
// permissions do not keep it from being deleted, so nothing is changed on it first. Anything but a
// file or a symbolic link (a folder, a FIFO, a socket, a device node) stays.
bool DeleteFile(const QString &Name)
{
    return hostfs::removeFile(Name, true);
}

bool DeleteFiles(const QString &Mask)
{
    const QList<hostfs::FindEntry> entries = hostfs::findFiles(Mask);
    if (entries.isEmpty())
        return false;
    constexpr std::uint32_t volumeLabel = 0x08;
    const QString folder = ExtractFilePath(Mask);
    for (const hostfs::FindEntry &e : entries) {
        // A FIFO, a socket or a device node is no file to delete, as a folder is none.
        if (e.name == QLatin1String(".") ||
            (e.attributes & (hostfs::faDirectory | hostfs::faDevice | volumeLabel)) != 0)
            continue;
        if (!DeleteFile(folder + e.name))
            return false;
    }
    return true;
}

bool IsFileInUse(const QString &Name)
{
    return hostfs::isFileInUse(Name);
}

// Replaces the file whole through the file layer: Data goes to a new file beside it that then
// takes its name.
bool SaveStrToFile(const QString &FileName, const QByteArray &Data)
{
    const hostfs::Replaced result =
        hostfs::replaceFile(FileName, [&Data](hostfs::OutputFile &Out) { return Out.write(Data); });
    const QString reason = platform::hostfs::InputFile::describeError(result.error);
    if (result.step == hostfs::ReplaceStep::Write)
        throw EInOutError(QStringLiteral("Chyba zápisu do souboru \"%1\". %2").arg(FileName, reason));
    if (!result.ok())
        throw EFCreateError(QStringLiteral("Nelze vytvořit soubor \"%1\". %2").arg(FileName, reason));
    return true;
}

bool CheckOrCreateDirectoryForFileName(const QString &FileName)
{
    const QString dir = ExtractFileDir(FileName);
    return SEmpty(dir) || hostfs::directoryExists(dir) || hostfs::createDirectories(dir);
}

QString NormalDir(const QString &Dir)
{
    if (Dir.isEmpty())
        return Dir;
    const QChar last = Dir.back();
    if (last == QLatin1Char(':') || pathparts::isSeparator(last))
        return Dir;
    if (Dir.size() == 1 && pathparts::isAsciiLetter(last))
        return Dir + QStringLiteral(":\\");
    return Dir + pathparts::separatorFor(Dir);
}

QString RemoveBackSlash(const QString &Dir)
{
    if (Dir.size() <= 1 || !pathparts::isSeparator(Dir.back()))
        return Dir;
    if (Dir.size() == 3 && Dir[1] == QLatin1Char(':')) // a drive root stays whole
        return Dir;
    return Dir.chopped(1);
}

// The separator search starts in Path; NormalDir only makes sure that the last component is tried.
QString RealDirectoryExists(const QString &Path)
{
    QString rest = NormalDir(Path);
    qsizetype at = pathparts::firstSeparator(Path);
    QString prefix;
    QString result;
    while (at >= 0) {
        prefix += rest.left(at + 1);
        rest.remove(0, at + 1);
        if (!hostfs::directoryExists(prefix))
            break;
        result = prefix;
        at = pathparts::firstSeparator(rest);
    }
    return result;
}

// "Token\name" and "Token/name" never get a doubled separator.
QString ConvSubstitutionPath(const QString &S, const QString &Token, const QString &Dir)
{
    const QString d = NormalDir(Dir);
    QString r = SStrTran(S, Token + QLatin1Char('\\'), d);
    r = SStrTran(r, Token + QLatin1Char('/'), d);
    return SStrTran(r, Token, d);
}

int CountPathDelims(const QString &S)
{
    return static_cast<int>(std::count_if(S.begin(), S.end(), pathparts::isSeparator));
}

bool IsServerName(const QString &S)
{
    return S.size() >= 2 && pathparts::isSeparator(S[0]) && pathparts::isSeparator(S[1]) &&
           CountPathDelims(S) == 3;
}

QString ExtractFilePath(const QString &Name)
{
    return Name.left(pathparts::lastDelimiter(Name) + 1);
}

QString ExtractFileDir(const QString &Name)
{
    qsizetype at = pathparts::lastDelimiter(Name);
    // The separator goes, unless it ends a root ("\", "C:\") or follows another one.
    if (at > 0 && pathparts::isSeparator(Name[at]) && !pathparts::isDelimiterAt(Name, at - 1))
        --at;
    return Name.left(at + 1);
}

QString ExtractFileName(const QString &Name)
{
    return Name.mid(pathparts::lastDelimiter(Name) + 1);
}

QString ExtractFileExt(const QString &Name)
{
    const qsizetype dot = pathparts::extensionDot(Name);
    return dot < 0 ? QString() : Name.mid(dot);
}

QString ExtractFileDrive(const QString &Name)
{
    if (pathparts::hasDrive(Name))
        return Name.left(2);
    if (Name.size() < 2 || !pathparts::isSeparator(Name[0]) || !pathparts::isSeparator(Name[1]))
        return QString();
    // \\server\share: up to the separator after the share name.
    qsizetype at = 2;
    for (int seen = 0; at < Name.size(); ++at) {
        if (pathparts::isSeparator(Name[at]) && ++seen == 2)
            break;
    }
    return Name.left(at);
}

QString ChangeFileExt(const QString &Name, const QString &Ext)
{
    const qsizetype dot = pathparts::extensionDot(Name);
    return (dot < 0 ? Name : Name.left(dot)) + Ext;
}
