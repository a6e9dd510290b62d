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
        bytes.resize(at + std::max(kStep, file.Size() - at));
        n = file.Read(bytes.data() + at, bytes.size() - at);
        bytes.resize(at + n);
    }
    return bytes;
}
