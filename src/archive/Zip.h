#pragma once
// TZip: packs a folder's files into a zip archive and unpacks an archive into a folder, for the
// commands ZIP and UNZIP. Around the zip format (libzip, ZipFormat.h) it keeps what Zavex waits
// on during a backup or a restore: a result file of "ERROR=" lines and a closing "RESULT=" line,
// a progress file that grows by one line per item as it starts (lines that come within a tenth of
// a second of the last write are appended with the next batch, all before the result file), an
// optional progress window with a stop button, a self-test after packing (unpacked into a scratch
// folder and compared byte for byte) and a test-only unpack.
//
// Paths are Zavex paths (see platform/hostfs.h). Entry names are written in UTF-8 with the UTF-8
// flag; a name without the flag is read as code page 852, as Czech Windows tools write them.
// Unpacking never writes outside the target folder: an entry whose name is absolute or climbs
// with ".." is a failed item, no symbolic link is ever created and none in the target folder is
// followed. A read-only file in the target folder is never replaced (a failed item), and an
// archive whose entries overlap is refused whole. A backslash in a name made on Unix is part of
// the name, as packing stores a file whose name holds one; elsewhere it separates folders.
// Packing stores last-write times outside the DOS range (1980 to 2107) as its nearest end.
//
// Packing onto an existing archive carries its other entries over (an entry of the same name is
// replaced); the new archive is written beside it and takes its place only when the whole run,
// the self-test included, succeeded. A failed run leaves the older archive as it was, and makes
// none where there was none.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform::foldertree {
class AppendingFile;
} // namespace platform::foldertree

// The progress window as TZip drives it; the command layer gives it a face.
class TZipWindow
{
public:
    virtual ~TZipWindow() = default;
    virtual void SetCaption(const QString &Caption) = 0;
    // Minimum 0, maximum 100, no text, kept on top, shown, at position 0.
    virtual void Start() = 0;
    virtual void SetValue(int Value) = 0;
    virtual void SetText(const QString &Text) = 0;
    // Called on every step of an item: lets the event loop run when the window finds it due (it
    // keeps the clock for that), so it repaints and its stop button works during long items.
    virtual void ProcessMessages() = 0;
    // The user confirmed a stop.
    [[nodiscard]] virtual bool Breaked() const = 0;
    virtual void Close() = 0;
};

// What TZip shows: a progress window when asked for one (none when NewWindow is empty) and the
// "ZZIP" box of a failed unpacking run without a result file.
struct TZipUi
{
    std::function<std::unique_ptr<TZipWindow>()> NewWindow;
    std::function<void(const QString &Text, const QString &Caption)> ErrorBox;
};

// What TZip::Archive packs, where to, and how. Paths are Zavex paths; '' names no file.
struct TArchiveOptions
{
    QString SourceDirectory{};
    QString TargetFile{};
    QString IncludeFileMask{}; // masks separated by ";" or ","; '' for every file
    QString ResultFile{};
    QString ProgressFile{};
    bool Recurse = false;      // the files of the subfolders too
    bool StorePath = false;    // the self-test restores the stored folders
    bool TestArchiv = false;   // the self-test after packing
    bool Showprogress = false; // the progress window
};

// What TZip::UnArchive unpacks, where to, and how.
struct TUnArchiveOptions
{
    QString SourceFile{};
    QString TargetDirectory{};
    QString IncludeFileMask{};
    QString ResultFile{};
    QString ProgressFile{};
    bool RestorePath = false;  // recreate the stored folders below the target folder
    bool TestOnly = false;     // unpack into a scratch folder only
    bool Showprogress = false; // the progress window
};

class TZip
{
public:
    explicit TZip(TZipUi AUi = {});
    ~TZip();
    TZip(const TZip &) = delete;
    TZip &operator=(const TZip &) = delete;

    // Packs; true when the archive was made (and passed the self-test with TestArchiv).
    bool Archive(const TArchiveOptions &Options);
    // Unpacks; true when the archive was unpacked without error.
    bool UnArchive(const TUnArchiveOptions &Options);

    // What the archive format reports, as the component's events (ZipFormat.cpp calls them).
    // Progress: the whole run's share done (0..1); true asks to stop.
    bool ArchiveProgress(double Fraction);
    // An item starts or advances (Percent of it); true asks to stop.
    bool ArchiveItemProgress(const QString &DiskName, int Percent);
    // An item failed: its name in the archive and on disk, and why when that is worth telling.
    void ProcessItemFailure(const QString &ArchiveName, const QString &DiskName, const QString &Reason = {});
    // The user stopped the run.
    [[nodiscard]] bool StopAsked() const { return Stopped; }

private:
    void Begin(const QString &ProgressFile);
    void AddError(const QString &Text);
    void OpenWindow(const QString &Caption);
    void CloseProgress();
    // Appends the lines held back; FlushProgressWhenDue only when the last batch is old enough.
    void FlushProgress();
    void FlushProgressWhenDue(qint64 Now);
    // UnArchive, and the self-test of Archive, which shows the archive under the target's name.
    bool Extract(const TUnArchiveOptions &Options, const QString &ShownName);
    void WriteResult(const QString &ResultFile, bool Ok);

    TZipUi Ui;
    QString FProgressFile;                                            // host path; '' for none
    std::unique_ptr<platform::foldertree::AppendingFile> ProgressOut; // open from its first line on
    int FProgress = 0;
    QStringList ResultList;
    QStringList ProgressList;
    std::optional<qint64> LastProgressWrite; // steady ms; none before the run's first batch
    bool AnyZipError = false;
    QString CurrentZippedFileName;
    qint64 CurrentItemStarted = 0; // steady ms
    std::unique_ptr<TZipWindow> ProgressDlg;
    int ProgresStart = 0;
    int ProgressStop = 100;
    bool InternalCheckingZip = false;
    bool Stopped = false;
    QString ShownText; // the window's text as set last
    int ShownValue = -1;
};

// The masks of a request as a list: "," and ";" separate them, blanks around each are dropped,
// an empty list is "*.*".
[[nodiscard]] QStringList ZipMasks(const QString &Masks);
// True when the files of SourceDir (host path) that match a mask, and with Recurse those of its
// subfolders, have equal files of the same names in CopyDir. Files only in CopyDir do not count.
[[nodiscard]] bool CompareDir(const QString &SourceDir, const QString &CopyDir, const QString &Masks,
                              bool Recurse);
// True when both files exist and hold the same bytes.
[[nodiscard]] bool CompareFile(const QString &A, const QString &B);
