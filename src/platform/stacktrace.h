#pragma once
// Stack traces of thrown exceptions. A hook on the C++ runtime's throw path records, while
// tracking is on, the return addresses of the throwing thread at the moment of each throw, keyed
// by the thrown object; the names are looked up (libdw) only when a report asks for the trace.
// Each thread keeps the traces of its last few throws.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::stacktrace {

// Tracking is counted: each setTracking(true) needs its setTracking(false). Off at start.
void setTracking(bool on);
[[nodiscard]] bool isTracking();

struct Frame
{
    QString function;   // demangled; "??" when the address has no symbol
    quint64 offset = 0; // bytes from the routine's start
    QString file;       // source file name without folder, '' when unknown
    int line = 0;       // source line, 0 when unknown
    int lineOffset = 0; // lines from the routine's first line
};

struct Trace
{
    QDateTime taken;                // local time of the throw
    quint64 throwAddress = 0;       // where the exception was thrown (the call of the throw)
    QList<quint64> returnAddresses; // innermost first, the throw hook itself left out
};

// The trace recorded for the thrown object (the most derived object, as thrown) in this thread;
// nullptr asks for the last exception thrown in this thread. None when tracking was off at the
// throw or the object was not thrown here lately. Cheap: no names are looked up.
[[nodiscard]] std::optional<Trace> traceOf(const void *thrownObject);

// The routines, offsets and source lines of a trace's frames.
[[nodiscard]] QList<Frame> frames(const Trace &trace);

// One line per frame: "Function + $1A (Line 12, "file.cpp" + 3)"; the part in brackets only
// when the line is known.
[[nodiscard]] QStringList formatFrames(const QList<Frame> &frames);

} // namespace platform::stacktrace
