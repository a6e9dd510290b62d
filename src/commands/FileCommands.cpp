#include "commands/FileCommands.h"

#include "commands/Base64File.h"
#include "commands/CommandFiles.h"
#include "commands/ErrorMessage.h"
#include "commands/Utf8To1250.h"
#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"
#include "request/RequestFile.h"
#include "request/ResultFile.h"
#include "request/TessvarLib.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace hostfs = platform::hostfs;
namespace msgbox = platform::msgbox;

namespace {

constexpr qint64 kReadChunk = 1 << 20;

const QString &Caption()
{
    static const QString caption = QStringLiteral("TESSVAR");
    return caption;
}

// Hands the file to Consume in chunks of up to Chunk bytes.
template <typename Consume> void ReadChunks(const QString &FileName, qint64 Chunk, Consume consume)
{
    TInputFile file(FileName);
    const qint64 size = std::clamp<qint64>(file.Size(), 1, Chunk);
    const auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t(size));
    for (qint64 n = size; n == size;) {
        n = file.Read(buffer.get(), size);
        consume(buffer.get(), n);
    }
}

QString Md5Hex(const QString &FileName)
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        throw Exception(QStringLiteral("MD5 není k dispozici."));
    ReadChunks(FileName, kReadChunk, [&ctx](const char *data, qint64 size) {
        EVP_DigestUpdate(ctx.get(), data, static_cast<size_t>(size));
    });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), length).toHex().toUpper());
}

} // namespace

void MyRenameFile(QString From, QString To)
{
    try {
        if (!From.isEmpty() && To.isEmpty() && hostfs::fileExists(From)) {
            const QString listFile = From;
            try {
                const TStringList names = LoadRequestList(ReadWholeFile(listFile));
                if (names.Count() > 0)
                    From = names[0];
                if (names.Count() > 1)
                    To = names[1];
            } catch (const std::exception &e) {
                ErrorMessage(QStringLiteral("MyRenameFile"), &e);
            }
            (void)DeleteFile(listFile);
        }
        if (From.isEmpty() || To.isEmpty() || !hostfs::fileExists(From) || From == To)
            return;
        const bool targetExisted = hostfs::fileExists(To);
        // The move's own outcome is not reported; a target that stays is.
        if (hostfs::moveReplacing(From, To).step == hostfs::ReplaceStep::Target && targetExisted)
            msgbox::show(QStringLiteral("Nelze odstranit cílový soubor před přejmenováním ") + From +
                             QStringLiteral(" na ") + To,
                         Caption());
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("MyRenameFile"), &e);
    }
}

void RenameFileRequest(const TStringList &List, const QString &RequestDir)
{
    QString from = Param(List, "FROM", 1);
    QString to = Param(List, "TO", 2);
    if (ExtractFilePath(from).isEmpty() && ExtractFilePath(to).isEmpty() &&
        hostfs::fileExists(RequestDir + from)) {
        from = RequestDir + from;
        if (!to.isEmpty())
            to = RequestDir + to;
    }
    MyRenameFile(from, to);
}

bool FileCopy(const TStringList &List, const QString &RequestDir)
{
    const QString from = CompleteFileName(Param(List, "FROM", 1), RequestDir, true);
    const QString to = CompleteFileName(Param(List, "TO", 2), RequestDir, true);
    const bool ignoreNoError = !SEmpty(Param(List, "IGNORENOERROR", 3));
    if (!hostfs::fileExists(from)) {
        if (!ignoreNoError)
            msgbox::show(QStringLiteral("FileCopy - neexistuje soubor ") + from, Caption());
        return false;
    }
    try {
        const bool targetExisted = hostfs::fileExists(to);
        // The copy replaces a read-only target too, as the old target is deleted first.
        const hostfs::Replaced result = hostfs::copyReplacing(from, to, {.replaceReadOnly = true});
        if (result.step == hostfs::ReplaceStep::Target && targetExisted)
            msgbox::show(QStringLiteral("Nelze odstranit cílový soubor před kopírováním ") + from +
                             QStringLiteral(" do ") + to,
                         Caption());
        if (!result.ok())
            msgbox::show(QStringLiteral("Nelze překopírovat soubor ") + from + QStringLiteral(" do ") + to,
                         Caption());
        return result.ok();
    } catch (const std::exception &e) {
        if (!ignoreNoError)
            ErrorMessage(QStringLiteral("FileCopy"), &e);
        return false;
    }
}

bool ConvFileUtfTo1250(const TStringList &List, const QString &RequestDir)
{
    QString from = Param(List, "FROM", 1);
    QString to = Param(List, "TO", 2);
    if (!SEmpty(from))
        from = CompleteFileName(from, RequestDir, false);
    if (!SEmpty(to))
        to = CompleteFileName(to, RequestDir, false);
    if (!hostfs::fileExists(from))
        return false;
    TInputFile input(from);
    const qint64 chunk = std::clamp<qint64>(input.Size(), 1, kReadChunk);
    const auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t(chunk));
    RaiseWhenNotWritten(to, hostfs::replaceFile(to, [&](hostfs::OutputFile &out) {
                            TUtf8To1250 converter;
                            for (qint64 n = chunk; n == chunk;) {
                                n = input.Read(buffer.get(), chunk);
                                if (!out.write(converter.Convert(QByteArrayView(buffer.get(), n))))
                                    return false;
                            }
                            return out.write(converter.Finish());
                        }));
    return true;
}

QByteArray FileToBase64String(const QString &FileName)
{
    return Base64OfFile(FileName);
}

void FileToBase(const TStringList &List)
{
    const QString source = GetParametr(List, QStringLiteral("SOURCEFILE"));
    const QString target = GetParametr(List, QStringLiteral("TARGETFILE"));
    if (!hostfs::fileExists(source)) {
        msgbox::show(QStringLiteral("Soubor [%1] pro převod do filebase neexistuje.").arg(STrim(source)),
                     Caption(), msgbox::MB_ICONERROR);
        return;
    }
    WriteBase64OfFile(source, target);
}

void MD5(const TStringList &List)
{
    const QString file = Param(List, "FILE", 1);
    const QString result = Param(List, "RESULT", 2);
    ReplaceLinesFile(result, {Md5Hex(file)});
}
