#pragma once
// The desktop and its launchers: the desktop folder from the XDG user dirs, and a desktop entry
// (".desktop" launcher) in place of a Windows shell link.
#include <QByteArray>
#include <QString>

namespace platform::shell {

// The user's desktop folder as a host path without a trailing '/': XDG_DESKTOP_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), else $HOME/Desktop.
[[nodiscard]] QString desktopFolder();

struct Link
{
    QString name;       // what the desktop shows
    QString target;     // the program or document, a host path
    QString arguments;  // a Windows-style argument string, split as Windows splits it
    QString workingDir; // a host path; '' for none
    QString iconFile;   // a host path; '' for none
};

// The text of a launcher for Link: a program (an executable file) is started with its
// arguments, anything else is opened as a document.
[[nodiscard]] QByteArray desktopEntry(const Link &link);

} // namespace platform::shell
