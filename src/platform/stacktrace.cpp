#include "platform/stacktrace.h"
#include "platform/owned.h"

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

namespace platform::stacktrace {
namespace {

constexpr int kMaxFrames = 48;
constexpr int kSlots = 8;

// One throw: the thrown object and the raw return addresses. No allocation happens at throw
// time; names are looked up when a report asks for them.
struct Record
{
    const void *object;
    std::chrono::system_clock::time_point taken;
    int first; // the thrower's frame; those before it are the hook's own
    int depth;
    void *frames[kMaxFrames];
};

struct ThreadRecords
{
    Record recent[kSlots];
    int next;
    int last; // index + 1 of the last record, 0 when none
};

thread_local ThreadRecords tRecords{};
std::atomic<int> gTracking{0};

using ThrowFn = void (*)(void *, std::type_info *, void (*)(void *));

ThrowFn realThrow()
{
    static const ThrowFn fn = reinterpret_cast<ThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (!fn)
        std::abort();
    return fn;
}

QString demangle(const char *name)
{
    if (!name)
        return QStringLiteral("??");
    int status = -1;
    const Owned<char, std::free> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status));
    QString text = QString::fromUtf8(status == 0 && plain ? plain.get() : name);
    const qsizetype version = text.indexOf(QLatin1Char('@')); // "__libc_start_main@@GLIBC_2.34"
    return version > 0 ? text.left(version) : text;
}

// Line and file of an address, or false when the module has no line table for it.
bool lineOf(Dwfl_Module *module, Dwarf_Addr address, int *line, QString *file)
{
    Dwfl_Line *entry = dwfl_module_getsrc(module, address);
    if (!entry)
        return false;
    const char *source = dwfl_lineinfo(entry, nullptr, line, nullptr, nullptr, nullptr);
    if (!source)
        return false;
    *file = QFileInfo(QString::fromUtf8(source)).fileName();
    return true;
}

Frame describe(Dwfl *session, quint64 returnAddress)
{
    Frame frame;
    // A return address may already lie past the end of a routine whose last call never returns
    // (the throw), so the call instruction's own address is looked up.
    const Dwarf_Addr address = returnAddress - 1;
    Dwfl_Module *module = dwfl_addrmodule(session, address);
    frame.function = QStringLiteral("??");
    if (!module)
        return frame;
    GElf_Off offset = 0;
    GElf_Sym symbol{};
    const char *name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
    if (!name)
        return frame;
    frame.function = demangle(name);
    frame.offset = offset + 1;
    if (lineOf(module, address, &frame.line, &frame.file)) {
        int firstLine = 0;
        QString firstFile;
        if (lineOf(module, address - offset, &firstLine, &firstFile) && firstFile == frame.file &&
            frame.line >= firstLine)
            frame.lineOffset = frame.line - firstLine;
    }
    return frame;
}

} // namespace

QList<Frame> frames(const Trace &trace)
{
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                             nullptr};
    QList<Frame> result;
    Dwfl *session = dwfl_begin(&callbacks);
    if (!session)
        return result;
    if (dwfl_linux_proc_report(session, getpid()) == 0 && dwfl_report_end(session, nullptr, nullptr) == 0) {
        for (const quint64 address : trace.returnAddresses)
            result.append(describe(session, address));
    }
    dwfl_end(session);
    return result;
}

namespace {

const Record *find(const void *object)
{
    const ThreadRecords &records = tRecords;
    if (records.last == 0)
        return nullptr;
    if (!object)
        return &records.recent[records.last - 1];
    for (int n = 0; n < kSlots; ++n) {
        const Record &r = records.recent[(records.last - 1 - n + kSlots) % kSlots];
        if (r.depth > 0 && r.object == object)
            return &r;
    }
    return nullptr;
}

} // namespace

void setTracking(bool on)
{
    gTracking.fetch_add(on ? 1 : -1);
}

bool isTracking()
{
    return gTracking.load() > 0;
}

std::optional<Trace> traceOf(const void *thrownObject)
{
    const Record *record = find(thrownObject);
    if (!record)
        return std::nullopt;
    Trace trace;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record->taken.time_since_epoch());
    trace.taken = QDateTime::fromMSecsSinceEpoch(ms.count());
    for (int i = record->first; i < record->depth; ++i)
        trace.returnAddresses.append(reinterpret_cast<quintptr>(record->frames[i]));
    trace.throwAddress = trace.returnAddresses.isEmpty() ? 0 : trace.returnAddresses.first() - 1;
    return trace;
}

QStringList formatFrames(const QList<Frame> &frames)
{
    QStringList lines;
    for (const Frame &f : frames) {
        QString line = f.function;
        if (f.offset > 0)
            line += QStringLiteral(" + $") + QString::number(f.offset, 16).toUpper();
        if (f.line > 0)
            line += QStringLiteral(" (Line %1, \"%2\" + %3)").arg(f.line).arg(f.file).arg(f.lineOffset);
        lines.append(line);
    }
    return lines;
}

} // namespace platform::stacktrace

// The runtime's throw entry, taken over while the program runs: records the trace of the
// throwing thread, then throws through the runtime's own entry.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void *object, std::type_info *type, void (*destroy)(void *))
{
    using namespace platform::stacktrace;
    if (gTracking.load(std::memory_order_relaxed) > 0) {
        ThreadRecords &records = tRecords;
        Record &r = records.recent[records.next];
        r.object = object;
        r.taken = std::chrono::system_clock::now();
        r.depth = backtrace(r.frames, kMaxFrames);
        // Skip the hook's own frames (and those of a sanitizer's wrapper of backtrace).
        void *const thrower = __builtin_return_address(0);
        r.first = 1;
        for (int i = 0; i < r.depth; ++i) {
            if (r.frames[i] == thrower) {
                r.first = i;
                break;
            }
        }
        records.last = records.next + 1;
        records.next = (records.next + 1) % kSlots;
    }
    realThrow()(object, type, destroy);
    __builtin_unreachable();
}
} // namespace __cxxabiv1
