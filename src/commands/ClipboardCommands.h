#pragma once
// Clipboard commands: a text file to the clipboard and back.
#include <QString>

// TOCLIPBOARD: the file's lines (read by their byte-order mark, else in the ANSI code page),
// each followed by CR LF, become the clipboard's text; the file is deleted, also after a failure.
void ToClipBoard(const QString &FileName);
// FROMCLIPBOARD: the clipboard's text, split into lines at CR LF, CR or LF, as the output file
// FileName (empty when the clipboard holds no text).
void FromClipBoard(const QString &FileName);
