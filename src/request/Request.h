#pragma once
// One request as the dispatcher hands it to a command's routine, and what a routine may ask of
// the window that hosts the requests.
#include "request/TessvarUtils.h"

#include <QLatin1String>
#include <QString>

#include <functional>

class TEETCertificatesCache;
namespace platform::eventloop {
class EndRequest;
}

// The host of the requests: the main form in the program, a stand-in in tests.
class TRequestHost
{
public:
    virtual ~TRequestHost() = default;
    // Chooser mode: the host shows itself with Title around Routine, then brings DOSBox back.
    virtual void RunChooser(const QString &Title, const std::function<void()> &Routine) = 0;
    // Brings the DOSBox window to the front; nothing without one.
    virtual void ShowDosBox() = 0;
    // Adds a row to the error list: its text, and the exception's message as its detail.
    virtual void ShowError(const QString &Text, const QString &Detail) = 0;
    // The work folder with its trailing separator (the session's); "{APPDIR}" of a request.
    [[nodiscard]] virtual QString AppDir() const { return {}; }
    // The program's certificate cache (the session's), or none.
    [[nodiscard]] virtual TEETCertificatesCache *EETCertificatesCache() { return nullptr; }
    // The program's end request (the session's), which the waits that may be cut short watch;
    // none where nothing ends the program.
    [[nodiscard]] virtual const platform::eventloop::EndRequest *EndRequest() const { return nullptr; }
};

// What a command's routine gets for one request.
struct TRequest
{
    const TStringList &List; // the request's lines
    QString FileName;        // full path of the request file
    QString RequestDir;      // its folder with the trailing separator: the request folder
    TRequestHost &Host;      // chooser mode, DOSBox back to the front
};

// Reads what it needs from the request and calls its routine. Exceptions pass to the dispatcher,
// which adds them to the error list.
using TCommandRoutine = void (*)(const TRequest &Request);

struct TCommandRow
{
    QLatin1String Name;
    TCommandRoutine Routine;
};
