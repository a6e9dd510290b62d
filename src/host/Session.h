#pragma once
// What one run of the program keeps between requests. TessvarMain owns the one session; the main
// form works on it.
#include "dosbox/DosBox.h"

struct TSession
{
    TDosBox DosBox; // dosbox.cfg, the DOSBox window and the waiter of the DOSBox we started
};
