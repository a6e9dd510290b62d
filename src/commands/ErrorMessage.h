#pragma once
// The error routine of the command library: a command that catches an exception at its
// boundary hands it to the exception report dialog with its own name:
//
//     catch (const std::exception &e) { ErrorMessage(QStringLiteral("RunExe"), &e); }
//
// The dialog shows "Chyba ve funkci: RunExe", a line break and the exception's message.
// Returns when the dialog has been closed; a nullptr exception shows nothing.
#include <QString>

#include <exception>

void ErrorMessage(const QString &Text, const std::exception *E);
