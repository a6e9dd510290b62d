#pragma once
// How the file commands replace their output files (and read files: request/FileRead.h). Copies, moves and
// replacements themselves are the file layer's (platform/hostfs.h).
#include "platform/hostfs.h"
#include "request/FileRead.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A result or output file of a command that deletes the old file first, and so may replace a
// read-only one (the new file is writable). Raises as WriteLinesFile does.
void ReplaceLinesFile(const QString &FileName, const QStringList &Lines, int CodePage = 0);
void ReplaceFileWith(const QString &FileName,
                     const std::function<bool(platform::hostfs::OutputFile &)> &Fill);
