/*
 * Turns the Windows-style dialog settings into a QFileDialog setup: nameFilters rewrites the
 * "text|masks" filter into Qt name filters, which chooseFile hands to a Qt-own dialog along with
 * the other settings. chooseFolder opens a folder-only dialog and accepts the result only if it is
 * an existing folder.
 */
#include "platform/gui/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace platform::filedialogs {

QStringList nameFilters(const QString &windowsFilter)
{
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps through text/mask pairs, so a trailing text without masks is skipped. For example,
    // "Text|*.txt;*.*|All" splits into three parts: at 0 it gives "Text (*.txt *)", and at 2 the
    // test 3 < 3 fails, so "All" is dropped.
    for (qsizetype at = 0; at + 1 < parts.size(); at += 2) {
        QStringList masks;
        for (const QString &mask : parts[at + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = mask.trimmed();
            if (!trimmed.isEmpty())
                masks.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
        }
        // A pair whose masks were all blank yields no filter at all.
        if (!masks.isEmpty())
            filters.append(parts[at] + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) +
                           QLatin1Char(')'));
    }
    return filters;
}

std::optional<QString> chooseFile(const FileDialog &settings)
{
    QFileDialog dialog(nullptr, settings.title, settings.initialDir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The combo box shows the texts as given; the masks in brackets are Qt's.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The overwrite question is asked only when overwritePrompt is set.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !settings.overwritePrompt);
    dialog.setAcceptMode(settings.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(settings.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Clearing CaseSensitive makes "*.TXT" and "*.txt" match the same names.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    const QStringList filters = nameFilters(settings.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // A defaultExt of ".txt" becomes "txt" here.
    QString extension = settings.defaultExt;
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    if (!extension.isEmpty())
        dialog.setDefaultSuffix(extension);
    if (!settings.fileName.isEmpty())
        dialog.selectFile(settings.fileName);
    // An accepted dialog with no selection counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> chooseFolder(const QString &title, const QString &startDir, const QString &selected)
{
    QFileDialog dialog(nullptr, title, startDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Without a trailing '/', which would make the folder the dialog's folder and its own name.
    if (!selected.isEmpty() && QFileInfo(selected).isDir())
        dialog.selectFile(QDir::cleanPath(selected));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (!QFileInfo(chosen).isDir()) // a desktop's dialog that let a new name through
        return std::nullopt;
    return chosen;
}

} // namespace platform::filedialogs
