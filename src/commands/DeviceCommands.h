#pragma once
// Printer and drive lists.
#include "request/TessvarUtils.h"

#include <QString>

// GETPRINTERS: the names of the user's printers, one per line, as the output file FileName.
// Always true.
bool GetPrinters(const QString &FileName);
// GETDISCS: FILE (1, taken in RequestDir when bare), TYPE (2), WITHDISCTYPE (3), CODEPAGE (4):
// one line per drive of the chosen types, by letter (platform/drives.h): its root "X:\\",
// character 7, its display name and, when asked, character 7 and the type's name; in the code
// page CODEPAGE names.
void GetDiscs(const TStringList &List, const QString &RequestDir);
// True when Mask selects DriveType: bit i selects entry i of the types 0, 2, 3, 4, 5, 6.
[[nodiscard]] bool IsValidDriveType(unsigned char Mask, int DriveType);
