#pragma once
// What one run of the program keeps between requests. TessvarMain owns the one session; the main
// form works on it.
#include "dosbox/DosBox.h"
#include "eet/EETCertificateCache.h"
#include "host/frmErrMessages.h"
#include "platform/eventloop.h"

#include <QString>

#include <memory>

struct TSession
{
    // The executable's folder with its trailing separator.
    QString ExeDir;
    // The values of the last -P (or /P), -S and -C/-I switches, and whether an end switch was given.
    QString ParamWorkDir;
    QString ParamDosBoxCmd;
    QString ParamCfgFile;
    bool CloseRequested = false;
    // The work folder with its trailing separator, which "{APPDIR}" of a request stands for.
    QString AppDir;
    // The caption of the instance's main window, made from the work folder as typed.
    QString InstanceCaption;
    TDosBox DosBox; // dosbox.cfg, the DOSBox window and the waiter of the DOSBox we started
    // The certificates already loaded; the main form makes the cache and drops it with itself.
    std::unique_ptr<TEETCertificatesCache> EETCertificatesCache;
    // Raised when the program is asked to end (an end switch, an end signal, the tray's end item):
    // the waits in hand that may be cut short watch it.
    platform::eventloop::EndRequest Ending;
    // The error list, made on the first report; it lives until the program ends.
    std::unique_ptr<TfrmErrors> ErrorListForm;
};
