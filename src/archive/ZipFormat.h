#pragma once
// The zip format under TZip, on libzip: packing files into an archive (inside zip_close, one
// source per file, whose open is the item's start) and unpacking an archive's entries into a
// folder. Both report to the TZip that runs them and raise Exception with the reason when the
// archive as a whole cannot be read or written.
#include <QList>
#include <QString>
#include <QStringList>

#include <ctime>

class TZip;

namespace zipformat {

struct PackItem
{
    QString archiveName; // relative, '/' between folders
    QString hostPath;    // where its bytes are read, as it stands (a backslash is part of a name)
    QString diskName;    // as reported to Zavex
    qint64 size = 0;     // as listed
    std::time_t lastWrite = 0;
};

// Adds the items to the archive at archiveHostPath (a fresh one starts empty whatever the file
// holds; else the entries already there stay, one of the same name replaced), deflated at level 6. A file
// that cannot be opened (or is no regular file by then) is a failed item, reported when its turn comes;
// the archive of a run with a failed item is not kept, so what stands in its entry does not matter.
// Raises Exception when the archive cannot be written or the run was stopped.
void Pack(const QString &archiveHostPath, const QString &shownName, bool fresh, const QList<PackItem> &items,
          TZip &events);

// Unpacks the entries whose file names match one of masks into targetHostDir, with their folders
// (restorePath) or straight into it. targetShown is the target folder as Zavex named it, with its
// separator, for the items' disk names. Returns normally after the last entry or a stop; raises
// Exception, before anything is unpacked, when the archive cannot be opened or two of its entries
// (or one and its central directory) share bytes.
void Unpack(const QString &archiveHostPath, const QString &shownName, const QString &targetHostDir,
            const QString &targetShown, const QStringList &masks, bool restorePath, TZip &events);

// The name of entry bytes as text: UTF-8 when flagged so or valid as such (utf8), else code
// page 852.
[[nodiscard]] QString EntryName(const QByteArray &raw, bool utf8);

} // namespace zipformat
