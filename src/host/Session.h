#pragma once
// What one run of the program keeps between requests. TessvarMain owns the one session; the main
// form works on it.
#include "dosbox/DosBox.h"
#include "eet/EETCertificateCache.h"
#include "host/frmErrMessages.h"

#include <memory>

struct TSession
{
    TDosBox DosBox; // dosbox.cfg, the DOSBox window and the waiter of the DOSBox we started
    // The certificates already loaded; the main form makes the cache and drops it with itself.
    std::unique_ptr<TEETCertificatesCache> EETCertificatesCache;
    // The error list, made on the first report; it lives until the program ends.
    std::unique_ptr<TfrmErrors> ErrorListForm;
};
