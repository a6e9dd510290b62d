#include "archive/ZipFormat.h"

#include "archive/Zip.h"
#include "inhouse/Exception.h"
#include "platform/codepage.h"
#include "platform/foldertree.h"
#include "platform/hostfs.h"
#include "platform/pathform.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QtEndian>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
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
const QString kReadOnly = QStringLiteral("soubor je jen pro čtení");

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
            s.file = std::make_unique<hostfs::InputFile>(hostfs::InputFile::HostPath{s.item->hostPath});
            s.done = 0;
            if (!s.file->isOpen()) {
                // The run has failed; its entry stays empty and the archive goes.
                s.events->ProcessItemFailure(s.item->archiveName, s.item->diskName);
                s.file.reset();
                return 0;
            }
            if (s.events->ArchiveItemProgress(s.item->diskName, 0))
                return Fail(s, ZIP_ER_CANCELLED, 0, false);
            return 0;
        case ZIP_SOURCE_READ: {
            if (!s.file)
                return 0;
            // Up to the size the file had, so a read does not wait for the end of the file after
            // it: libzip asks again, and that read finds the end (or what was added meanwhile).
            const qint64 left = s.size - s.done;
            const auto wanted = static_cast<qint64>(length);
            const qint64 n =
                s.file->read(static_cast<char *>(data), left > 0 ? std::min(wanted, left) : wanted);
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

// A time as a DOS date holds it (1980-01-01 to 2107-12-31, local time as the archive stores it):
// one outside that range would wrap around, so it becomes the range's nearest end.
// The ends are taken once a run, as each local time looks up the time zone anew.
struct DosDates
{
    std::time_t first = QDateTime(QDate(1980, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    std::time_t last = QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)).toSecsSinceEpoch();

    [[nodiscard]] std::time_t within(std::time_t time) const { return std::clamp(time, first, last); }
};

} // namespace

void Pack(const QString &archiveHostPath, const QString &shownName, bool fresh, const QList<PackItem> &items,
          TZip &events)
{
    // The sources' states outlive the archive handle, which may call on them until discarded.
    std::vector<std::unique_ptr<FileSource>> sources;
    const DosDates dosDates;
    ArchiveOwner archive = Open(archiveHostPath, shownName, fresh ? ZIP_CREATE | ZIP_TRUNCATE : ZIP_CREATE);
    for (const PackItem &item : items) {
        auto state = std::make_unique<FileSource>();
        state->item = &item;
        state->events = &events;
        state->size = item.size;
        state->lastWrite = dosDates.within(item.lastWrite);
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
    zip_uint8_t system = ZIP_OPSYS_DOS;
    zip_uint32_t attributes = 0;
    const bool unixMade = zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
                          (system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X);
    if (unixMade && ((attributes >> 16) & kUnixTypeMask) == kUnixLink)
        e.refused = true;

    // A backslash separates folders in names made on DOS and Windows; in a name made on Unix it
    // is a character of the name, as Info-ZIP reads it (and as ZIP packs such a file here).
    QString name = e.name;
    if (!unixMade)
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

// ---- Overlapping entries ----
// libzip reads every entry where the central directory says it starts, and nothing keeps two
// records from naming the same bytes: a few KiB of records pointing at one deflated entry would
// unpack to gigabytes. So the central directory is walked here a second time, for where each
// entry's local header and data lie, and the archive is refused when two of them, or one and the
// central directory, share a byte (as Info-ZIP refuses it). The walk must agree with libzip's
// reading, record by record (name and compressed size); else the archive is not trusted either.

struct SourceCloser
{
    void operator()(zip_source_t *source) const noexcept { zip_source_free(source); }
};
using SourceOwner = std::unique_ptr<zip_source_t, SourceCloser>;

constexpr qint64 kEndRecord = 22;      // the end of central directory record, without comment
constexpr qint64 kZip64Locator = 20;   // the Zip64 end record's locator before it
constexpr qint64 kZip64EndRecord = 56; // the Zip64 end record
constexpr qint64 kCentralRecord = 46;  // a central-directory record before its names
constexpr qint64 kLocalHeader = 30;    // a local header before its names
constexpr zip_uint64_t kMaxComment = 0xFFFF;
constexpr quint32 kEscape32 = 0xFFFFFFFF; // a size or offset given in the Zip64 field instead

// The archive's bytes, read through libzip's own file source.
class RawArchive
{
public:
    explicit RawArchive(const QString &hostPath)
    {
        zip_error_t error;
        zip_error_init(&error);
        source_.reset(zip_source_file_create(hostfs::encodeName(hostPath).constData(), 0, -1, &error));
        zip_error_fini(&error);
        zip_stat_t st;
        if (!source_ || zip_source_open(source_.get()) != 0)
            return;
        open_ = true;
        if (zip_source_stat(source_.get(), &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            size_ = st.size;
    }
    RawArchive(const RawArchive &) = delete;
    RawArchive &operator=(const RawArchive &) = delete;
    ~RawArchive()
    {
        if (open_)
            (void)zip_source_close(source_.get());
    }
    [[nodiscard]] zip_uint64_t size() const { return size_; }
    // length bytes at offset; empty when they are not all there.
    [[nodiscard]] QByteArray read(zip_uint64_t offset, zip_uint64_t length)
    {
        if (!open_ || offset > size_ || length > size_ - offset ||
            zip_source_seek(source_.get(), static_cast<zip_int64_t>(offset), SEEK_SET) != 0)
            return {};
        QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
        zip_uint64_t done = 0;
        while (done < length) {
            const zip_int64_t n = zip_source_read(source_.get(), bytes.data() + done, length - done);
            if (n <= 0)
                return {};
            done += static_cast<zip_uint64_t>(n);
        }
        return bytes;
    }

private:
    SourceOwner source_;
    bool open_ = false;
    zip_uint64_t size_ = 0;
};

template <typename T> T Le(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

bool Signature(const QByteArray &bytes, qsizetype at, char a, char b)
{
    return at >= 0 && at + 4 <= bytes.size() && bytes[at] == 'P' && bytes[at + 1] == 'K' &&
           bytes[at + 2] == a && bytes[at + 3] == b;
}

struct CentralDirectory
{
    zip_uint64_t offset = 0;
    zip_uint64_t size = 0;
};

// The central directory that the last sound end record names, nullopt when there is none.
std::optional<CentralDirectory> FindCentralDirectory(RawArchive &file)
{
    const zip_uint64_t tailLength =
        std::min<zip_uint64_t>(file.size(), kEndRecord + kMaxComment + kZip64Locator + kZip64EndRecord);
    const zip_uint64_t tailStart = file.size() - tailLength;
    const QByteArray tail = file.read(tailStart, tailLength);
    for (qsizetype at = tail.size() - kEndRecord; at >= 0; --at) {
        if (!Signature(tail, at, 5, 6))
            continue;
        CentralDirectory cd{Le<quint32>(tail, at + 16), Le<quint32>(tail, at + 12)};
        zip_uint64_t end = tailStart + static_cast<zip_uint64_t>(at);
        if (Signature(tail, at - kZip64Locator, 6, 7)) {
            const zip_uint64_t recordAt = Le<quint64>(tail, at - kZip64Locator + 8);
            const QByteArray record = file.read(recordAt, kZip64EndRecord);
            if (!Signature(record, 0, 6, 6))
                continue;
            cd = {Le<quint64>(record, 48), Le<quint64>(record, 40)};
            end = recordAt;
        }
        if (cd.offset <= end && cd.size <= end - cd.offset)
            return cd;
    }
    return std::nullopt;
}

// True when entries overlap, false when they do not, nullopt when the archive's layout cannot be
// read or differs from what libzip read.
std::optional<bool> EntriesOverlap(const QString &hostPath, zip_t *archive)
{
    RawArchive file(hostPath);
    const std::optional<CentralDirectory> cd = FindCentralDirectory(file);
    if (!cd)
        return std::nullopt;
    const QByteArray records = file.read(cd->offset, cd->size);
    if (records.size() != static_cast<qsizetype>(cd->size))
        return std::nullopt;

    struct Span
    {
        zip_uint64_t begin;
        zip_uint64_t end; // past the last byte
    };
    std::vector<Span> spans{{cd->offset, cd->offset + cd->size}};
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    qsizetype at = 0;
    zip_int64_t index = 0;
    for (; at < records.size(); ++index) {
        if (index >= count || at + kCentralRecord > records.size() || !Signature(records, at, 1, 2))
            return std::nullopt;
        zip_uint64_t compressed = Le<quint32>(records, at + 20);
        const quint32 size = Le<quint32>(records, at + 24);
        const quint16 nameLength = Le<quint16>(records, at + 28);
        const quint16 extraLength = Le<quint16>(records, at + 30);
        const quint16 commentLength = Le<quint16>(records, at + 32);
        zip_uint64_t offset = Le<quint32>(records, at + 42);
        const qsizetype extraAt = at + kCentralRecord + nameLength;
        const qsizetype next = extraAt + extraLength + commentLength;
        if (next > records.size())
            return std::nullopt;
        // The Zip64 field holds, in this order, the sizes and the offset that do not fit in 32 bits.
        for (qsizetype field = extraAt; field + 4 <= extraAt + extraLength;) {
            const quint16 id = Le<quint16>(records, field);
            const qsizetype fieldEnd = field + 4 + Le<quint16>(records, field + 2);
            if (fieldEnd > extraAt + extraLength)
                return std::nullopt;
            if (id == 1) {
                qsizetype value = field + 4;
                const auto take = [&](zip_uint64_t &target) {
                    if (value + 8 > fieldEnd)
                        return false;
                    target = Le<quint64>(records, value);
                    value += 8;
                    return true;
                };
                zip_uint64_t ignored = 0;
                if ((size == kEscape32 && !take(ignored)) || (compressed == kEscape32 && !take(compressed)) ||
                    (offset == kEscape32 && !take(offset)))
                    return std::nullopt;
            }
            field = fieldEnd;
        }
        zip_stat_t st;
        const char *name = zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (name == nullptr || QByteArray(name) != records.mid(at + kCentralRecord, nameLength) ||
            zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_COMP_SIZE) || st.comp_size != compressed)
            return std::nullopt;

        // A local header that cannot be read fails its entry when it is unpacked.
        const QByteArray header = file.read(offset, kLocalHeader);
        zip_uint64_t headerLength = kLocalHeader;
        if (Signature(header, 0, 3, 4))
            headerLength += Le<quint16>(header, 26) + Le<quint16>(header, 28);
        // An entry that reaches beyond the file runs over everything after it.
        const zip_uint64_t end = offset > file.size() || compressed > file.size()
                                     ? std::numeric_limits<zip_uint64_t>::max()
                                     : offset + headerLength + compressed;
        spans.push_back({offset, end});
        at = next;
    }
    if (index != count)
        return std::nullopt;
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    zip_uint64_t reached = 0;
    for (const Span &span : spans) {
        if (span.begin < reached)
            return true;
        reached = std::max(reached, span.end);
    }
    return false;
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
    const QChar separator = platform::pathform::separatorFor(targetShown);

    const std::optional<bool> overlap = EntriesOverlap(archiveHostPath, archive.get());
    if (!overlap)
        Raise(shownName, "obsah archivu nelze ověřit");
    if (*overlap)
        Raise(shownName, "položky archivu se překrývají (možná zip bomba)");

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<Entry> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry e = Describe(archive.get(), static_cast<zip_uint64_t>(i), restorePath);
        // A folder of the archive is made only when a mask selects it; the folders of the files
        // unpacked come with them.
        if ((e.folder && !restorePath) || !Selected(e, masks))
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
        QString reason;
        if (in && !out && error == foldertree::kReadOnlyFile)
            reason = kReadOnly;
        qint64 written = 0;
        while (ok) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n == 0)
                break;
            // An entry is bounded by the size it declares: more would be an archive's lie.
            if (n > 0 && e.size && written + n > *e.size) {
                reason =
                    QStringLiteral("rozbalená data jsou delší než %1 B uvedených v archivu").arg(*e.size);
                ok = false;
                break;
            }
            if (n < 0 || !out->write(buffer.data(), n)) {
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
        if (ok) {
            ok = out->commit(e.lastWrite);
            if (!ok && out->error() == foldertree::kReadOnlyFile)
                reason = kReadOnly;
        }
        if (!ok)
            events.ProcessItemFailure(e.name, diskName, reason);
        if (!ok)
            done += std::max<qint64>(0, e.size.value_or(0) - written);
    }
    (void)events.ArchiveProgress(1.0);
}

} // namespace zipformat
