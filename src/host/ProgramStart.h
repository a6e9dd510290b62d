#pragma once
// The program's entry: the command line, one instance per work folder, the process-wide paths,
// the request folder, the main form and the message loop.
#include <QString>

class QTranslator;
struct TSession;

// The main window's class, by which other instances find it together with its caption.
inline const QString MainWindowClass = QStringLiteral("TfrmTessvar64MainForm");

// Reads one argument into the session's switches; false, after an error box, for an unknown switch.
[[nodiscard]] bool DecodeParams(TSession &Session, const QString &Arg);
// The instance caption of a work folder (which ends with its separator).
[[nodiscard]] QString GetFormCaption(const QString &Dir);
// The name of the instance's lock and of the socket that takes other instances' messages: the
// work folder's canonical path, so that every spelling of one folder (relative, with doubled
// separators or "/.", through a symbolic link) finds the one instance.
[[nodiscard]] QString InstanceName(const QString &WorkDir);
// The work folder: the -P value when it is not blank, else the executable's folder, with its
// trailing separator.
[[nodiscard]] QString WorkFolder(const TSession &Session);
// The path of dosbox.cfg for the work folder Base and the -C/-I value.
[[nodiscard]] QString DosBoxConfigPath(const QString &Base, const QString &CfgFile);
// The request folder of a work folder.
[[nodiscard]] QString RequestFolder(const QString &WorkDir);
// Asks the running instance of the work folder to end; nothing is reported either way.
void CloseTessvar(const TSession &Session);
// Asks the running instance of this name (InstanceName) to bring DOSBox to the front.
void SetForeground(const QString &Name);

// Loads Qt's own texts in Czech (the buttons and questions of Qt's file dialogs and standard
// boxes), so that they speak the language of the rest of the program; false when the system has
// no Czech texts for Qt, and Qt's English stays.
bool LoadQtTexts(QTranslator &Texts);

// The whole program: returns the process's exit code.
int TessvarMain(int argc, char **argv);
