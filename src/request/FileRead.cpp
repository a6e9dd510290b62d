/*
 * Opens files for reading and raises EFOpenError with the system's reason when a file cannot be
 * opened, or EInOutError when a read fails. Both whole-file readers size their buffer from Size,
 * but keep reading until Read returns 0, so a file that grows meanwhile is still read to its end.
 */
#include "request/FileRead.h"

#include "inhouse/Exception.h"

#include <algorithm>
#include <cstring>

namespace {

QString Reason(int Error)
{
    return platform::hostfs::InputFile::describeError(Error);
}

} // namespace

TInputFile::TInputFile(const QString &FileName) : name_(FileName), file_(FileName)
{
    if (!file_.isOpen())
        throw EFOpenError(
            QStringLiteral("Nelze otevřít soubor \"%1\". %2").arg(FileName, Reason(file_.error())));
}

qint64 TInputFile::Read(char *Data, qint64 Size)
{
    const qint64 n = file_.read(Data, Size);
    if (n < 0)
        throw EInOutError(QStringLiteral("Chyba čtení souboru \"%1\". %2").arg(name_, Reason(file_.error())));
    return n;
}

QByteArray ReadWholeFile(const QString &FileName)
{
    TInputFile file(FileName);
    QByteArray bytes;
    constexpr qint64 kStep = 1 << 20;
    for (qint64 n = kStep; n > 0;) {
        const qsizetype at = bytes.size();
        // Each round grows by whatever the size still promises, but at least 1 MiB. A 3 MiB file
        // is read in the first round; the second round grows by 1 MiB, reads 0 and shrinks back,
        // which ends the loop.
        bytes.resize(at + std::max(kStep, file.Size() - at));
        n = file.Read(bytes.data() + at, bytes.size() - at);
        bytes.resize(at + n);
    }
    return bytes;
}

std::optional<QByteArray> ReadWholeFileUpTo(const QString &FileName, qint64 MaxBytes)
{
    TInputFile file(FileName);
    if (file.Size() > MaxBytes)
        return std::nullopt;
    // One byte more than allowed tells a file that grew meanwhile.
    QByteArray bytes(std::max<qint64>(file.Size(), 0) + 1, Qt::Uninitialized);
    qint64 filled = 0;
    for (qint64 n = 1; n > 0 && filled <= MaxBytes;) {
        if (filled == bytes.size())
            bytes.resize(std::min<qint64>(bytes.size() * 2, MaxBytes + 1));
        n = file.Read(bytes.data() + filled, bytes.size() - filled);
        filled += n;
    }
    if (filled > MaxBytes)
        return std::nullopt;
    bytes.resize(filled);
    return bytes;
}
