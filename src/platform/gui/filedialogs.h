#pragma once
// The common dialogs that choose a file or a folder, with the settings of the Windows dialogs:
// a filter of "text|mask;mask|..." pairs, a default extension, the overwrite question and the
// must-exist check. Paths in and out are host paths. Modal, with no owner window.
#include <QString>
#include <QStringList>

#include <optional>

namespace platform::filedialogs {

struct FileDialog
{
    bool save = false; // a save dialog, else an open dialog
    QString title;
    QString filter;               // Windows form: pairs of a text and masks, all separated by '|'
    QString defaultExt;           // added to a typed name without an extension; a leading dot is dropped
    QString initialDir;           // a host folder; '' for the current one
    QString fileName;             // preset in the name box: a host path or a bare name; '' for none
    bool overwritePrompt = false; // asks before an existing file is chosen for saving
    bool fileMustExist = false;   // only an existing file can be chosen
};

// The filter's pairs as Qt's name filters, "text (mask mask)": masks separated by ';' become
// blanks, "*.*" becomes "*". A text without masks after it is left out. Masks match without
// regard to letter case in the dialogs.
[[nodiscard]] QStringList nameFilters(const QString &windowsFilter);

// The chosen file, or none when the user cancelled. Always Qt's own dialog, so every setting holds
// whatever the desktop offers.
[[nodiscard]] std::optional<QString> chooseFile(const FileDialog &dialog);

// The chosen existing folder, or none when the user cancelled: the desktop's folder dialog where
// it has one (Qt's own under the application attribute Qt::AA_DontUseNativeDialogs), opened in
// startDir with selected (a folder) preselected when it is not ''.
[[nodiscard]] std::optional<QString> chooseFolder(const QString &title, const QString &startDir,
                                                  const QString &selected);

} // namespace platform::filedialogs
