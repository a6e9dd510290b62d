#pragma once
// Helpers around files and folders. Paths may be Windows paths (C:\DATA\X.TXT) or
// POSIX paths (/home/u/x.txt); both '\' and '/' separate components and a folder name gets the
// separator of its own form. Failures are results ('' / false / the input), never exceptions,
// except SaveStrToFile.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>

[[nodiscard]] bool Between(int V, int Lo, int Hi);
[[nodiscard]] bool Between(long double V, long double Lo, long double Hi);
[[nodiscard]] inline bool Between(double V, double Lo, double Hi) // plain doubles are not ambiguous
{
    return Between(static_cast<long double>(V), static_cast<long double>(Lo), static_cast<long double>(Hi));
}
[[nodiscard]] QString IIf(bool Cond, const QString &A, const QString &B);
[[nodiscard]] bool StrInList(const QString &S, std::initializer_list<QString> list);
[[nodiscard]] bool CharInList(QChar C, std::initializer_list<QChar> list);
[[nodiscard]] bool IntInList(int I, std::initializer_list<int> list);

// Keeps the event loop running for Ms milliseconds without spinning a core (platform::eventloop).
void Wait(int Ms);
[[nodiscard]] QString GetSystemDir();
[[nodiscard]] std::uint32_t GetShellVersion();

[[nodiscard]] bool CopyFile(const QString &Source, const QString &Target, bool FailIfExists);
[[nodiscard]] bool DeleteFile(const QString &Name);
[[nodiscard]] bool DeleteFiles(const QString &Mask);
[[nodiscard]] bool IsFileInUse(const QString &Name);
bool SaveStrToFile(const QString &FileName, const QByteArray &Data); // raises EFCreateError/EInOutError
[[nodiscard]] bool CheckOrCreateDirectoryForFileName(const QString &FileName);

[[nodiscard]] QString NormalDir(const QString &Dir);
[[nodiscard]] QString RemoveBackSlash(const QString &Dir);
[[nodiscard]] QString RealDirectoryExists(const QString &Path);
[[nodiscard]] QString ConvSubstitutionPath(const QString &S, const QString &Token, const QString &Dir);
[[nodiscard]] int CountPathDelims(const QString &S);
[[nodiscard]] bool IsServerName(const QString &S);

[[nodiscard]] QString DosFileName(const QString &Name, bool AllowWildcard, bool NoExtension);
[[nodiscard]] QString ShortFileName(const QString &Name);
[[nodiscard]] QString LongToShortFileName(const QString &Name);
[[nodiscard]] QString OriLongToShortPath(const QString &Name);
[[nodiscard]] QString LongToShortPath(const QString &Dir);
[[nodiscard]] QString GetLongName(const QString &Name, bool &NotFound);
[[nodiscard]] QString ShortToLongFileName(const QString &Name);
[[nodiscard]] QString ShortToLongPath(const QString &Path);

// Path parts in the manner of the class library (both separators count).
[[nodiscard]] QString ExtractFilePath(const QString &Name); // folder part with its separator
[[nodiscard]] QString ExtractFileDir(const QString &Name);  // folder part without it
[[nodiscard]] QString ExtractFileName(const QString &Name);
[[nodiscard]] QString ExtractFileExt(const QString &Name);   // with the dot
[[nodiscard]] QString ExtractFileDrive(const QString &Name); // "C:" or "\\server\share"
[[nodiscard]] QString ChangeFileExt(const QString &Name, const QString &Ext);
