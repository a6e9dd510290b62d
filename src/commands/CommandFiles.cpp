#include "commands/CommandFiles.h"

#include "inhouse/Exception.h"
#include "platform/hostfs.h"
#include "request/ResultFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostfs = platform::hostfs;

namespace {

constexpr size_t kCopyChunk = 1 << 20;

// Closes a descriptor when it goes out of scope.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool CopyContent(int in, int out)
{
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(out, buffer.data(), n))
            return false;
    }
}

// A new, empty file beside Target ("." + its name + a random suffix); -1 when the folder
// refuses it. TempPath receives its name.
int CreateBeside(const QString &Target, QByteArray &TempPath)
{
    const QFileInfo target(Target);
    TempPath = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                 QStringLiteral(".XXXXXX"));
    return ::mkostemp(TempPath.data(), O_CLOEXEC);
}

// Fills a temporary file beside HostTarget through Fill and renames it over HostTarget.
TReplaceResult ReplaceThrough(const QString &HostTarget, mode_t Mode, const std::function<bool(int)> &Fill)
{
    QByteArray temp;
    Fd out{CreateBeside(HostTarget, temp)};
    if (out.fd < 0)
        return rrTargetLocked;
    const bool written = Fill(out.fd) && ::fchmod(out.fd, Mode) == 0 && ::fsync(out.fd) == 0;
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.constData());
        return rrWriteFailed;
    }
    if (::rename(temp.constData(), QFile::encodeName(HostTarget).constData()) != 0) {
        ::unlink(temp.constData());
        return rrTargetLocked;
    }
    return rrOk;
}

} // namespace

TReplaceResult ReplaceWithCopy(const QString &Source, const QString &Target)
{
    const QString hostSource = hostfs::toHostPath(Source);
    const QString hostTarget = hostfs::toHostPath(Target);
    if (hostTarget.isEmpty())
        return rrTargetLocked;
    Fd in{hostSource.isEmpty() ? -1
                               : ::open(QFile::encodeName(hostSource).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat st
    {
    };
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return rrSourceFailed;
    return ReplaceThrough(hostTarget, st.st_mode & 07777, [&in](int out) { return CopyContent(in.fd, out); });
}

TReplaceResult MoveReplacing(const QString &From, const QString &To)
{
    const QString hostFrom = hostfs::toHostPath(From);
    const QString hostTo = hostfs::toHostPath(To);
    if (hostFrom.isEmpty())
        return rrSourceFailed;
    if (hostTo.isEmpty())
        return rrTargetLocked;
    if (::rename(QFile::encodeName(hostFrom).constData(), QFile::encodeName(hostTo).constData()) == 0)
        return rrOk;
    const int error = errno;
    if (error == ENOENT && !QFileInfo::exists(hostFrom))
        return rrSourceFailed;
    if (error != EXDEV)
        return rrTargetLocked;
    const TReplaceResult copied = ReplaceWithCopy(From, To);
    if (copied == rrOk)
        ::unlink(QFile::encodeName(hostFrom).constData());
    return copied;
}

bool WriteAll(int Fd, const char *Data, qint64 Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, static_cast<size_t>(Size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Data += n;
        Size -= n;
    }
    return true;
}

bool IsSameFile(const QString &A, const QString &B)
{
    const QString a = QFileInfo(hostfs::toHostPath(A)).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(hostfs::toHostPath(B)).canonicalFilePath();
}

QByteArray ReadWholeFile(const QString &FileName)
{
    const std::unique_ptr<QFile> file = OpenForReading(FileName);
    QByteArray bytes;
    constexpr qint64 kStep = 1 << 20;
    for (qint64 n = kStep; n > 0;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + std::max(kStep, file->size() - at));
        n = ReadFull(*file, bytes.data() + at, bytes.size() - at);
        bytes.resize(at + n);
    }
    return bytes;
}

std::unique_ptr<QFile> OpenForReading(const QString &FileName)
{
    const QString host = hostfs::toHostPath(FileName);
    auto file = std::make_unique<QFile>(host);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // A drive that DOSBox does not mount has no host path at all.
        const QString reason =
            host.isEmpty() ? QString::fromLocal8Bit(std::strerror(ENOENT)) : file->errorString();
        throw EFOpenError(QStringLiteral("Nelze otevřít soubor \"%1\". %2").arg(FileName, reason));
    }
    return file;
}

qint64 ReadFull(QFile &File, char *Data, qint64 Size)
{
    qint64 filled = 0;
    while (filled < Size) {
        const qint64 n = File.read(Data + filled, Size - filled);
        if (n < 0)
            throw EInOutError(
                QStringLiteral("Chyba čtení souboru \"%1\". %2").arg(File.fileName(), File.errorString()));
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}

namespace {

void WithReadOnlyCleared(const QString &FileName, const std::function<void()> &Write)
{
    const std::uint32_t attributes = hostfs::fileAttributes(FileName);
    const bool cleared = attributes != hostfs::INVALID_FILE_ATTRIBUTES && (attributes & hostfs::faReadOnly) &&
                         !(attributes & hostfs::faDirectory) &&
                         hostfs::setFileAttributes(FileName, attributes & ~std::uint32_t(hostfs::faReadOnly));
    try {
        Write();
    } catch (...) {
        if (cleared)
            (void)hostfs::setFileAttributes(FileName, attributes);
        throw;
    }
}

} // namespace

void ReplaceLinesFile(const QString &FileName, const QStringList &Lines, int CodePage)
{
    WithReadOnlyCleared(FileName, [&] { WriteLinesFile(FileName, Lines, CodePage); });
}

void ReplaceFileWith(const QString &FileName, const std::function<bool(int Fd)> &Fill)
{
    WithReadOnlyCleared(FileName, [&] { WriteFileWith(FileName, Fill); });
}
