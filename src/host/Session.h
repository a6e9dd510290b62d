#pragma once
// What one run of the program keeps between requests. TessvarMain owns the one session; the main
// form works on it.
#include "dosbox/DosBox.h"
#include "eet/EETCertificateCache.h"
#include "host/frmErrMessages.h"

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
    // The error list, made on the first report; it lives until the program ends.
    std::unique_ptr<TfrmErrors> ErrorListForm;
};
