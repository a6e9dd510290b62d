#pragma once
// The EET command's sending and its outcome: the sale filled from the request's values, the
// answer judged, the XML copies kept and the result file written.
#include "eet/EETSale.h"

#include <QString>
#include <QStringList>

class TEETTrzba;

// Fills the sale, sends or signs it, judges the answer and keeps the XML copies.
void SendSale(const TEETSendingRequest &R, TEETTrzba &EET, TEETSendingOutcome &Outcome);
// The result file's lines, in their order, without the empty ones.
[[nodiscard]] QStringList EETResultLines(const TEETSendingRequest &R, const TEETTrzba &EET,
                                         const TEETSendingOutcome &Outcome);
// Writes the result file; a failure is shown and leaves no file.
void WriteEETResultFile(const TEETSendingRequest &R, const TEETTrzba &EET, const TEETSendingOutcome &Outcome,
                        const TEETMessageBox &ShowMessage);
// One XML copy in the ANSI code page; false (with a warning in EET) when nothing was written.
bool SaveXML(const QString &Text, const QString &FileName, TEETTrzba &EET);
