#pragma once
// Program, shell and window commands: start a program or open a document, start and wait, open
// a web address with parameters, put a launcher on the desktop, record the active window.
#include "platform/gui/windows.h"
#include "request/TessvarUtils.h"

#include <QString>

// The RUNEXE and RUNEXEANDWAIT requests: FILE (by key only) and PARAM (1), each taken in
// RequestDir when it names a file there; RUNEXEANDWAIT runs FILE + " " + PARAM (FILE alone when
// PARAM is blank).
void RunExeRequest(const TStringList &List, const QString &RequestDir, bool AndWait);
// RUNEXE: a program is started with Params (split as Windows splits a command line, no shell);
// a document, folder or address is opened by the desktop. ShowMode is not used: X11 programs
// choose their first window state themselves. Nothing is reported when the start fails.
void RunExe64(const QString &FileName, const QString &Params, const QString &ShowMode);
// RUNEXEANDWAIT: starts the command line and returns when the program has ended (1), raising
// its first window once it has one; 0 when it could not be started (a box says why).
int RunExeAndWait64(const QString &CommandLine);
// PARWWW: WWW (1) with every "*&*" as "&", opened by the desktop.
void ShowWWW64(const TStringList &List);
// SHORTCUT: FILE (1), LINK (2): a launcher for FILE on the desktop, named LINK with ".desktop" in
// place of its extension (FILE's name when LINK is blank).
void CreateShortCut64(const TStringList &List);
// Writes one launcher into Folder (created when missing; an empty Folder raises); LinkPath gets
// its path. A launcher that cannot be written passes without a message.
void MdShortcut(const QString &FileName, const QString &Arguments, const QString &LinkName, QString Folder,
                const QString &IconFile, QString &LinkPath);
// AWINHANDLE: the active window's X11 id, in decimal, as the one line of FileName; returns it.
platform::windows::WindowId SaveForegroundWindow(const QString &FileName);
