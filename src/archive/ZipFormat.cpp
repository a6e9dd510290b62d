#include "archive/ZipFormat.h"

#include "archive/Zip.h"
#include "inhouse/Exception.h"
#include "platform/codepage.h"
#include "platform/foldertree.h"
#include "platform/hostfs.h"

#include <QStringDecoder>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace hostfs = platform::hostfs;
namespace foldertree = platform::foldertree;

namespace zipformat {

namespace {

constexpr zip_uint32_t kDeflateLevel = 6;
constexpr qint64 kChunk = 256 * 1024;
// The file-type bits of a Unix mode in an entry's external attributes (upper half).
constexpr zip_uint32_t kUnixTypeMask = 0170000;
constexpr zip_uint32_t kUnixLink = 0120000;

struct ArchiveCloser
{
    void operator()(zip_t *archive) const noexcept { zip_discard(archive); }
};
using ArchiveOwner = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser
{
    void operator()(zip_file_t *file) const noexcept { zip_fclose(file); }
};
using EntryOwner = std::unique_ptr<zip_file_t, EntryCloser>;

[[noreturn]] void Raise(const QString &Archive, const char *Reason)
{
    throw Exception(QStringLiteral("Archiv %1: %2").arg(Archive, QString::fromUtf8(Reason)));
}

ArchiveOwner Open(const QString &hostPath, const QString &shownName, int flags)
{
    int code = 0;
    zip_t *archive = zip_open(hostfs::encodeName(hostPath).constData(), flags, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QByteArray reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        Raise(shownName, reason.constData());
    }
    return ArchiveOwner(archive);
}

// ---- Packing -------------------------------------------------------------------------------

// One file being packed: the state of its libzip source, which lives as long as the run.
struct FileSource
{
    const PackItem *item;
    TZip *events;
    qint64 size = 0;
    std::time_t lastWrite = 0;
    std::unique_ptr<hostfs::InputFile> file;
    qint64 done = 0;
    zip_error_t error{};
};

zip_int64_t Fail(FileSource &s, int code, int systemError, bool itemFailed)
{
    zip_error_set(&s.error, code, systemError);
    if (itemFailed)
        s.events->ProcessItemFailure(s.item->archiveName, s.item->diskName);
    return -1;
}

zip_int64_t SourceCall(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command) noexcept
{
    auto &s = *static_cast<FileSource *>(state);
    try {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            s.file = std::make_unique<hostfs::InputFile>(s.item->hostPath);
            if (!s.file->isOpen())
                return Fail(s, ZIP_ER_OPEN, s.file->error() > 0 ? s.file->error() : 0, true);
            s.done = 0;
            if (s.events->ArchiveItemProgress(s.item->diskName, 0))
                return Fail(s, ZIP_ER_CANCELLED, 0, false);
            return 0;
        case ZIP_SOURCE_READ: {
            const qint64 n = s.file->read(static_cast<char *>(data), static_cast<qint64>(length));
            if (n < 0)
                return Fail(s, ZIP_ER_READ, s.file->error(), true);
            s.done += n;
            const int percent = s.size > 0 ? static_cast<int>(qMin<qint64>(100, s.done * 100 / s.size)) : 100;
            if (s.events->ArchiveItemProgress(s.item->diskName, percent))
                return Fail(s, ZIP_ER_CANCELLED, 0, false);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            s.file.reset();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s.error);
            if (st == nullptr)
                return -1;
            zip_stat_init(st);
            st->valid = ZIP_STAT_MTIME;
            st->mtime = s.lastWrite;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s.error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&s.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    } catch (...) {
        zip_error_set(&s.error, ZIP_ER_INTERNAL, 0);
        return -1;
    }
}

void ProgressCall(zip_t *, double fraction, void *state) noexcept
{
    try {
        (void)static_cast<TZip *>(state)->ArchiveProgress(fraction);
    } catch (...) { // nothing may unwind through libzip; a lost progress step is harmless
    }
}

int CancelCall(zip_t *, void *state) noexcept
{
    try {
        return static_cast<TZip *>(state)->StopAsked() ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

} // namespace

void Pack(const QString &archiveHostPath, const QString &shownName, bool fresh, const QList<PackItem> &items,
          TZip &events)
{
    // The sources' states outlive the archive handle, which may call on them until discarded.
    std::vector<std::unique_ptr<FileSource>> sources;
    ArchiveOwner archive = Open(archiveHostPath, shownName, fresh ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_CREATE);
    for (const PackItem &item : items) {
        hostfs::InputFile probe(item.hostPath);
        unsigned mode = 0;
        struct timespec lastWrite
        {
        };
        if (!probe.isOpen() || !probe.regularFile(&mode, &lastWrite)) {
            events.ProcessItemFailure(item.archiveName, item.diskName);
            continue;
        }
        auto state = std::make_unique<FileSource>();
        state->item = &item;
        state->events = &events;
        state->size = probe.size();
        state->lastWrite = lastWrite.tv_sec;
        zip_error_init(&state->error);
        zip_source_t *source = zip_source_function_create(SourceCall, state.get(), nullptr);
        if (source == nullptr)
            Raise(shownName, "out of memory");
        sources.push_back(std::move(state));
        const zip_int64_t index = zip_file_add(archive.get(), item.archiveName.toUtf8().constData(), source,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            Raise(shownName, zip_strerror(archive.get()));
        }
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     kDeflateLevel) != 0)
            Raise(shownName, zip_strerror(archive.get()));
    }
    zip_register_progress_callback_with_state(archive.get(), 0.001, ProgressCall, nullptr, &events);
    zip_register_cancel_callback_with_state(archive.get(), CancelCall, nullptr, &events);
    if (zip_close(archive.get()) != 0) {
        if (zip_error_code_zip(zip_get_error(archive.get())) == ZIP_ER_CANCELLED)
            return;
        Raise(shownName, zip_strerror(archive.get()));
    }
    (void)archive.release(); // zip_close freed it
    for (auto &state : sources)
        zip_error_fini(&state->error);
    // libzip removes an archive left without entries; an empty folder still makes an archive.
    if (!hostfs::fileExists(archiveHostPath)) {
        static const char kEmptyArchive[22] = {'P', 'K', 5, 6};
        const hostfs::Replaced written = hostfs::replaceFile(archiveHostPath, [](hostfs::OutputFile &out) {
            return out.write(kEmptyArchive, sizeof kEmptyArchive);
        });
        if (!written.ok())
            Raise(shownName, std::strerror(written.error));
    }
}

// ---- Unpacking -----------------------------------------------------------------------------

QString EntryName(const QByteArray &raw, bool utf8)
{
    return utf8 ? QString::fromUtf8(raw) : platform::codepage::toUnicode(raw, 852);
}

namespace {

struct Entry
{
    zip_uint64_t index;
    QString name;      // as stored, for the result file
    QStringList parts; // below the target folder
    bool folder = false;
    bool refused = false;       // a name that would leave the target folder, or a link
    std::optional<qint64> size; // as declared
    std::optional<std::time_t> lastWrite;
};

bool Ascii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool ValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decoded only when taken as a string
    return !text.isNull() && !decoder.hasError();
}

Entry Describe(zip_t *archive, zip_uint64_t index, bool restorePath)
{
    Entry e{index, {}, {}, false, false, std::nullopt, std::nullopt};
    const QByteArray raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    // libzip gives the bytes unchanged under the strict rule only when the UTF-8 flag (or the
    // Unicode path field) says they are UTF-8; else it converts them from code page 437.
    // Unflagged names are code page 852 as Czech Windows tools write them, unless they are valid
    // UTF-8, as Info-ZIP and other Linux tools write them unflagged: Czech words in code page 852
    // (whose letters sit above 0x80 between plain ones) practically never form valid UTF-8.
    const QByteArray strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    e.name = EntryName(raw, Ascii(raw) || raw == strict || ValidUtf8(raw));
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) == 0) {
        if (st.valid & ZIP_STAT_SIZE)
            e.size = static_cast<qint64>(st.size);
        if (st.valid & ZIP_STAT_MTIME)
            e.lastWrite = st.mtime;
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixLink)
        e.refused = true;

    QString name = e.name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    e.folder = name.endsWith(QLatin1Char('/'));
    const bool absolute = name.startsWith(QLatin1Char('/')) ||
                          (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter());
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") && restorePath)
            e.refused = true;
        e.parts.append(part);
    }
    if (absolute && restorePath)
        e.refused = true;
    if (!restorePath && !e.parts.isEmpty())
        e.parts = QStringList{e.parts.last()};
    if (e.parts.isEmpty() || e.parts.last() == QLatin1String(".."))
        e.refused = true;
    return e;
}

bool Selected(const Entry &e, const QStringList &masks)
{
    if (e.parts.isEmpty())
        return true; // a nameless entry is selected, and refused
    for (const QString &mask : masks)
        if (foldertree::matchesFileMask(e.parts.last(), mask))
            return true;
    return false;
}

} // namespace

void Unpack(const QString &archiveHostPath, const QString &shownName, const QString &targetHostDir,
            const QString &targetShown, const QStringList &masks, bool restorePath, TZip &events)
{
    ArchiveOwner archive = Open(archiveHostPath, shownName, ZIP_RDONLY);
    const foldertree::FolderWriter writer(targetHostDir);
    if (!writer.isOpen())
        Raise(shownName, std::strerror(writer.error()));
    const QChar separator = targetShown.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<Entry> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry e = Describe(archive.get(), static_cast<zip_uint64_t>(i), restorePath);
        if ((e.folder && !restorePath) || (!e.folder && !Selected(e, masks)))
            continue;
        total += e.size.value_or(0);
        entries.push_back(std::move(e));
    }

    std::vector<char> buffer(kChunk);
    qint64 done = 0;
    const auto fraction = [&] { return total > 0 ? double(done) / double(total) : 1.0; };
    for (const Entry &e : entries) {
        const QString diskName = targetShown + e.parts.join(separator);
        if (e.refused) {
            events.ProcessItemFailure(e.name, diskName);
            continue;
        }
        int error = 0;
        if (e.folder) {
            if (!writer.makeFolders(e.parts, &error))
                events.ProcessItemFailure(e.name, diskName);
            continue;
        }
        if (events.ArchiveItemProgress(diskName, 0))
            return;
        EntryOwner in(zip_fopen_index(archive.get(), e.index, 0));
        std::unique_ptr<foldertree::NewFile> out = in ? writer.create(e.parts, &error) : nullptr;
        bool ok = out != nullptr;
        qint64 written = 0;
        while (ok) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n == 0)
                break;
            // An entry is bounded by the size it declares: more would be an archive's lie.
            if (n < 0 || (e.size && written + n > *e.size) || !out->write(buffer.data(), n)) {
                ok = false;
                break;
            }
            written += n;
            done += n;
            const qint64 declared = e.size.value_or(0);
            const int percent =
                declared > 0 ? static_cast<int>(qMin<qint64>(100, written * 100 / declared)) : 100;
            if (events.ArchiveProgress(fraction()) || events.ArchiveItemProgress(diskName, percent))
                return; // the new file is removed, unnamed
        }
        if (ok)
            ok = out->commit(e.lastWrite);
        if (!ok)
            events.ProcessItemFailure(e.name, diskName);
        if (!ok)
            done += std::max<qint64>(0, e.size.value_or(0) - written);
    }
    (void)events.ArchiveProgress(1.0);
}

} // namespace zipformat
