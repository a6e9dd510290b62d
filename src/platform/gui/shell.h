#pragma once
// The desktop and its launchers: the desktop folder from the XDG user dirs, and a desktop entry
// (".desktop" launcher) in place of a Windows shell link.
#include <QByteArray>
#include <QString>

namespace platform::shell {

// The user's folders of the XDG user dirs, as host paths without a trailing '/': the entry
// XDG_<NAME>_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset), else $HOME/<Default>.
enum class UserFolder { Desktop, Documents, Templates };
[[nodiscard]] QString userFolder(UserFolder which);
[[nodiscard]] inline QString desktopFolder()
{
    return userFolder(UserFolder::Desktop);
}
// The user's launchers ($XDG_DATA_HOME/applications, ~/.local/share when unset), the programs
// started at login ($XDG_CONFIG_HOME/autostart) and the trash's files ($XDG_DATA_HOME/Trash/files).
[[nodiscard]] QString applicationsFolder();
[[nodiscard]] QString autostartFolder();
[[nodiscard]] QString trashFolder();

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
