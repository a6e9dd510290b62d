/*
 * Packs and unpacks ZIP archives for request runs and compares folders file by file. Archive makes
 * its checks in order through TChecks, collects the matching files sorted by name, and packs them
 * into a file beside the target that is committed only when the run succeeds. With TestArchiv it
 * then extracts that file into a scratch folder and compares the result with the source. Extract
 * serves both plain unpacking and that test; InternalCheckingZip keeps the 75–100 progress range
 * that Archive set. Every run starts with Begin, which resets the shared state; ArchiveProgress,
 * ArchiveItemProgress and ProcessItemFailure fill the dialog, ResultList and a batched progress
 * file, and WriteResult flushes that file before it writes the result file.
 */
#include "archive/Zip.h"

#include "archive/ZipFormat.h"
#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/foldertree.h"
#include "platform/hostfs.h"
#include "platform/pathform.h"
#include "request/ResultFile.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace hostfs = platform::hostfs;
namespace foldertree = platform::foldertree;

namespace {

// Line end of the error box text that Extract builds from the result lines.
const QString kCrLf = QStringLiteral("\r\n");
// SameContent reads both files in blocks of this size and compares them block by block.
constexpr qint64 kCompareBlock = 64 * 1024;
// Progress lines that come faster than this are appended together: one write per batch instead
// of one per small file, and no line reaches the file later than this after its event.
constexpr qint64 kProgressBatchMs = 100;

// File system calls use the host form of a path, while messages keep the path as the request gave
// it.
QString HostPath(const QString &Path)
{
    return hostfs::toHostPath(Path);
}

// Entries sorted by name, so archives and comparisons do not depend on the directory's order.
QList<foldertree::Entry> SortedEntries(const QString &HostDir, bool *Ok)
{
    // No value means the folder could not be read; Ok tells that apart from an empty folder, since
    // both return an empty list.
    std::optional<QList<foldertree::Entry>> entries = foldertree::listFolder(HostDir);
    *Ok = entries.has_value();
    if (!entries)
        return {};
    std::sort(entries->begin(), entries->end(),
              [](const foldertree::Entry &a, const foldertree::Entry &b) { return a.name < b.name; });
    return *entries;
}

bool MatchesAny(const QString &Name, const QStringList &Masks)
{
    return std::any_of(Masks.begin(), Masks.end(),
                       [&Name](const QString &Mask) { return foldertree::matchesFileMask(Name, Mask); });
}

// The files to pack below HostDir: those that match a mask, then, with Recurse, those of each
// subfolder (a link to a folder is not entered).
void Collect(const QString &HostDir, const QString &Relative, const QString &ShownDir,
             const QStringList &Masks, bool Recurse, QList<zipformat::PackItem> &Items)
{
    // An unreadable folder is reported with ShownDir + Relative, so the message uses the request's
    // form of the path.
    bool ok = false;
    const QList<foldertree::Entry> entries = SortedEntries(HostDir, &ok);
    if (!ok)
        throw Exception(QStringLiteral("Nelze číst adresář %1").arg(ShownDir + Relative));
    // Inside the archive, names keep '/' as the separator; the shown name gets the separator that
    // ShownDir uses.
    const QChar separator = platform::pathform::separatorFor(ShownDir);
    for (const foldertree::Entry &e : entries) {
        // Files are picked by target, so a link to a file is packed, while folders are entered by
        // kind, so a link to a folder is not.
        if (e.target == foldertree::Kind::File && MatchesAny(e.name, Masks)) {
            const QString relative = Relative + e.name;
            // In order: the archive name relative to the source, the host path to read, the shown
            // path, and the size and time taken from the listing.
            Items.append({relative, HostDir + QLatin1Char('/') + e.name,
                          ShownDir + QString(relative).replace(QLatin1Char('/'), separator), e.size,
                          e.lastWrite});
        }
    }
    // All files of a folder come before those of its subfolders, so the item order depends only on
    // the names.
    if (!Recurse)
        return;
    for (const foldertree::Entry &e : entries) {
        if (e.kind == foldertree::Kind::Folder)
            Collect(HostDir + QLatin1Char('/') + e.name, Relative + e.name + QLatin1Char('/'), ShownDir,
                    Masks, Recurse, Items);
    }
}

QString ScratchError()
{
    return QStringLiteral("Nelze založit pracovní adresář ") + QDir::tempPath() +
           QStringLiteral("/#ZIP… pro test ZIPu!");
}

// The checks before a run, in their order: the first that fails reports its text, and the ones
// after it are not made.
class TChecks
{
public:
    // Fail_ is called at most once for each TChecks.
    explicit TChecks(std::function<void(const QString &)> Fail) : Fail_(std::move(Fail)) {}
    template <typename Failed> void operator()(Failed &&IsFailed, const QString &Text)
    {
        // After a failure IsFailed is no longer evaluated, so later checks with side effects, such
        // as creating the target folder, do not run.
        if (Passed_ && IsFailed()) {
            Fail_(Text);
            Passed_ = false;
        }
    }
    [[nodiscard]] bool Passed() const { return Passed_; }

private:
    std::function<void(const QString &)> Fail_;
    bool Passed_ = true;
};

} // namespace

// Commas and semicolons both separate masks, and blank pieces are dropped: " *.txt, ;*.doc" gives
// "*.txt" and "*.doc". An empty result becomes "*.*", so callers never get an empty list.
QStringList ZipMasks(const QString &Masks)
{
    QStringList result;
    for (const QString &mask :
         QString(Masks).replace(QLatin1Char(','), QLatin1Char(';')).split(QLatin1Char(';'))) {
        if (!mask.trimmed().isEmpty())
            result.append(mask.trimmed());
    }
    if (result.isEmpty())
        result.append(QStringLiteral("*.*"));
    return result;
}

namespace {

bool SameContent(hostfs::InputFile &a, hostfs::InputFile &b)
{
    // A file that failed to open, such as one missing from the copy, or a size mismatch makes the
    // files differ without any read.
    if (!a.isOpen() || !b.isOpen() || a.size() != b.size())
        return false;
    std::vector<char> blockA(kCompareBlock);
    std::vector<char> blockB(kCompareBlock);
    for (;;) {
        const qint64 n = a.read(blockA.data(), kCompareBlock);
        const qint64 m = b.read(blockB.data(), kCompareBlock);
        // Different counts from files of equal size, or a read error (n < 0, with m equal), count
        // as a difference.
        if (n != m || n < 0)
            return false;
        // Both files reached their end together after equal blocks.
        if (n == 0)
            return true;
        if (!std::equal(blockA.begin(), blockA.begin() + n, blockB.begin()))
            return false;
    }
}

// CompareDir on host paths, whose names may hold a backslash.
bool CompareHostDirs(const QString &Source, const QString &Copy, const QString &Masks, bool Recurse)
{
    // Only files of the source are checked against the copy, so files present only in the copy do
    // not count; a file that matches two masks is compared twice.
    bool ok = false;
    const QList<foldertree::Entry> entries = SortedEntries(Source, &ok);
    if (!ok)
        return false;
    for (const QString &mask : ZipMasks(Masks)) {
        for (const foldertree::Entry &e : entries) {
            if (e.target != foldertree::Kind::File || !foldertree::matchesFileMask(e.name, mask))
                continue;
            hostfs::InputFile a(hostfs::InputFile::HostPath{Source + QLatin1Char('/') + e.name});
            hostfs::InputFile b(hostfs::InputFile::HostPath{Copy + QLatin1Char('/') + e.name});
            if (!SameContent(a, b))
                return false;
        }
    }
    if (Recurse) {
        for (const foldertree::Entry &e : entries) {
            // A subfolder missing from the copy fails its listing in the recursive call, which
            // returns false.
            if (e.kind == foldertree::Kind::Folder &&
                !CompareHostDirs(Source + QLatin1Char('/') + e.name, Copy + QLatin1Char('/') + e.name, Masks,
                                 true))
                return false;
        }
    }
    return true;
}

} // namespace

bool CompareFile(const QString &A, const QString &B)
{
    hostfs::InputFile a(A);
    hostfs::InputFile b(B);
    return SameContent(a, b);
}

bool CompareDir(const QString &SourceDir, const QString &CopyDir, const QString &Masks, bool Recurse)
{
    // Empty paths are refused instead of being taken as the current folder.
    if (SourceDir.isEmpty() || CopyDir.isEmpty())
        return false;
    return CompareHostDirs(HostPath(SourceDir), HostPath(CopyDir), Masks, Recurse);
}

TZip::TZip(TZipUi AUi) : Ui(std::move(AUi)) {}

TZip::~TZip()
{
    // Progress lines still held back by a batch are written before the dialog closes.
    FlushProgress();
    CloseProgress();
}

void TZip::Begin(const QString &ProgressFile)
{
    // This has to come before FProgressFile and ProgressOut are replaced, or the held lines would
    // go to the new run's file.
    FlushProgress(); // the lines of the run before, whose file this was
    AnyZipError = false;
    Stopped = false;
    CurrentZippedFileName.clear();
    FProgress = 0;
    CurrentItemStarted = platform::clock::steadyMs();
    ResultList.clear();
    ProgressList.clear();
    // With no progress file, ProgressOut stays null; FlushProgress checks FProgressFile before
    // using it.
    FProgressFile = ProgressFile.isEmpty() ? QString() : HostPath(ProgressFile);
    ProgressOut =
        FProgressFile.isEmpty() ? nullptr : std::make_unique<foldertree::AppendingFile>(FProgressFile);
    // With no last write, the first line of the run is written at once.
    LastProgressWrite.reset();
}

void TZip::AddError(const QString &Text)
{
    ResultList.append(QStringLiteral("ERROR=") + OneLine(Text));
    AnyZipError = true;
}

void TZip::OpenWindow(const QString &Caption)
{
    // The dialog is made once for each TZip and reused; Start for each run clears the shown text
    // and value, so the first update is always sent.
    if (!ProgressDlg && Ui.NewWindow) {
        ProgressDlg = Ui.NewWindow();
        if (ProgressDlg)
            ProgressDlg->SetCaption(Caption);
    }
    if (ProgressDlg) {
        ProgressDlg->Start();
        ShownText.clear();
        ShownValue = 0;
    }
}

void TZip::CloseProgress()
{
    if (ProgressDlg)
        ProgressDlg->Close();
}

void TZip::FlushProgress()
{
    if (ProgressList.isEmpty() || FProgressFile.isEmpty())
        return;
    // LastProgressWrite is updated even when the append fails, so a retry waits for the next batch
    // interval.
    if (ProgressOut->append(EncodeLines(ProgressList)))
        ProgressList.clear(); // else they wait for the next event
    LastProgressWrite = platform::clock::steadyMs();
}

void TZip::FlushProgressWhenDue(qint64 Now)
{
    // With the last write at 1000 ms, an event at 1050 keeps the lines held and an event at 1100
    // writes them.
    if (!ProgressList.isEmpty() && (!LastProgressWrite || Now - *LastProgressWrite >= kProgressBatchMs))
        FlushProgress();
}

bool TZip::ArchiveProgress(double Fraction)
{
    // Fraction is clamped and truncated to a whole percent, then mapped into
    // ProgresStart..ProgressStop: with 75..100 and 40 %, value = 75 + 40 * 25 / 100 = 85.
    FProgress = static_cast<int>(std::clamp(Fraction, 0.0, 1.0) * 100);
    if (ProgressDlg) {
        const int value = ProgresStart + FProgress * (ProgressStop - ProgresStart) / 100;
        if (value != ShownValue) {
            ShownValue = value;
            ProgressDlg->SetValue(value);
        }
        // A break is recorded once; the true return value tells the caller to stop.
        if (ProgressDlg->Breaked() && !Stopped) {
            Stopped = true;
            AnyZipError = true;
            ShownText = QStringLiteral("přerušeno uživatelem");
            ProgressDlg->SetText(ShownText);
        }
    }
    return Stopped;
}

bool TZip::ArchiveItemProgress(const QString &DiskName, int Percent)
{
    // An empty DiskName never starts a new item.
    const bool isNew = !DiskName.isEmpty() && DiskName != CurrentZippedFileName;
    const qint64 now = platform::clock::steadyMs();
    if (isNew)
        CurrentItemStarted = now;
    // Lines already due are written on every call, not only when a new file starts.
    FlushProgressWhenDue(now); // lines held back by a batch
    if (ProgressDlg) {
        ProgressDlg->ProcessMessages();
        QString text = DiskName;
        // The percent is shown only once the current file has taken a second or more.
        if (now - CurrentItemStarted >= 1000)
            text += QStringLiteral("   (") + QString::number(Percent) + QStringLiteral("%)");
        if (ProgressDlg->Breaked()) {
            text = QStringLiteral("přerušeno uživatelem");
            Stopped = true;
            AnyZipError = true;
        }
        if (text != ShownText) {
            ShownText = text;
            ProgressDlg->SetText(text);
        }
    }
    if (isNew) {
        if (!FProgressFile.isEmpty()) {
            ProgressList.append(OneLine(DiskName));
            FlushProgressWhenDue(now);
        }
        CurrentZippedFileName = DiskName;
    }
    return Stopped;
}

void TZip::ProcessItemFailure(const QString &ArchiveName, const QString &DiskName, const QString &Reason)
{
    ResultList.append(QStringLiteral("ERROR=") +
                      OneLine(Reason.isEmpty() ? ArchiveName : ArchiveName + QStringLiteral(": ") + Reason));
    AnyZipError = true;
    if (!FProgressFile.isEmpty()) {
        // The progress line is "CHYBA", the name, character 7 as field separator, then the percent
        // reached, e.g. "CHYBA a.txt" 7 "40%".
        ProgressList.append(QStringLiteral("CHYBA ") + OneLine(DiskName) + QChar(7) +
                            QString::number(FProgress) + QLatin1Char('%'));
        FlushProgressWhenDue(platform::clock::steadyMs());
    }
}

void TZip::WriteResult(const QString &ResultFile, bool Ok)
{
    // Flushed even with no result file, as with the run inside Archive's test.
    FlushProgress(); // every line is there before the result tells the run's end
    if (ResultFile.isEmpty())
        return;
    ResultList.append(Ok ? QStringLiteral("RESULT=OK") : QStringLiteral("RESULT=ERROR"));
    WriteLinesFile(ResultFile, ResultList);
}

bool TZip::Archive(const TArchiveOptions &Options)
{
    ProgresStart = 0;
    // A run with a test packs in 0..75 and leaves 75..100 for the test.
    ProgressStop = Options.TestArchiv ? 75 : 100;
    bool Result = false;
    Begin(Options.ProgressFile);
    const QStringList masks = ZipMasks(Options.IncludeFileMask);
    const QString source = NormalDir(Options.SourceDirectory);
    const QString &TargetFile = Options.TargetFile;
    const QString targetFolder = ExtractFilePath(TargetFile);

    // A failed check ends the run: its line goes into the result file, which ends with ERROR; the
    // checks after it (which may create the target folder) are not made.
    TChecks check([this](const QString &Text) { AddError(Text); });
    check([&] { return source.isEmpty(); },
          QStringLiteral("Zadejte zdrojový adresář se soubory pro zálohování!"));
    check([&] { return !hostfs::directoryExists(source); },
          QStringLiteral("Neexistující zdrojový adresář se soubory pro zálohování!"));
    check([&] { return TargetFile.isEmpty(); },
          QStringLiteral("Zadejte cílový adresář pro archivní soubor!"));
    check(
        [&] {
            return !targetFolder.isEmpty() && !hostfs::directoryExists(targetFolder) &&
                   !hostfs::createDirectories(targetFolder);
        },
        QStringLiteral("Neexistující cílový adresář pro archivní soubor!"));
    if (!Options.ProgressFile.isEmpty() && hostfs::fileExists(Options.ProgressFile))
        (void)hostfs::removeFile(Options.ProgressFile);
    check(
        [&] {
            // An empty target folder means the current folder.
            const QString folder = targetFolder.isEmpty() ? QStringLiteral(".") : targetFolder;
            // Comparing normalized upper-cased text and also asking sameFile catches both
            // different spellings and different paths to one folder.
            return SUpper(source) == SUpper(NormalDir(folder)) || hostfs::sameFile(source, folder);
        },
        QStringLiteral("Zdrojový a cílový adresář nemůže být shodný!"));

    // The new archive, beside the target until the run succeeded.
    std::optional<foldertree::FileBeside> temp;
    if (check.Passed()) {
        try {
            if (Options.Showprogress)
                OpenWindow(QStringLiteral("Archivace do: ") + TargetFile);
            QList<zipformat::PackItem> items;
            Collect(RemoveBackSlash(HostPath(source)), QString(), source, masks, Options.Recurse, items);
            const QString target = HostPath(TargetFile);
            temp.emplace(target);
            if (!temp->made())
                throw Exception(QStringLiteral("Nelze vytvořit soubor %1").arg(TargetFile));
            // An existing archive is copied into the new file so Pack can add to it; fresh tells
            // Pack there was none.
            const bool fresh = !hostfs::fileExists(target);
            if (!fresh) {
                const hostfs::Replaced copied = hostfs::copyReplacing(target, temp->path(), {});
                if (!copied.ok())
                    throw Exception(QStringLiteral("Nelze číst archiv %1").arg(TargetFile));
            }
            zipformat::Pack(temp->path(), TargetFile, fresh, items, *this);
            // With no test, or with errors already recorded, the result comes from the error flag
            // alone.
            if (!Options.TestArchiv || AnyZipError) {
                Result = !AnyZipError;
            } else {
                const foldertree::ScratchFolder scratch(QStringLiteral("#ZIP"));
                if (!scratch.made()) {
                    AddError(ScratchError());
                } else {
                    if (ProgressDlg) {
                        ProgressDlg->SetCaption(QStringLiteral("Kontrola archivu ") + TargetFile);
                        ProgresStart = 75;
                        ProgressStop = 100;
                    }
                    // Keeps Extract from resetting the progress range; the scope guard clears the
                    // flag even when Extract throws.
                    InternalCheckingZip = true;
                    const auto checked = qScopeGuard([this] { InternalCheckingZip = false; });
                    // The test reads the uncommitted file, shown under TargetFile. Extract's own
                    // Begin starts a fresh result list and, since no progress or result file is
                    // given, writes neither; CompareDir receives the raw mask text.
                    Result = Extract({.SourceFile = temp->path(),
                                      .TargetDirectory = scratch.path(),
                                      .IncludeFileMask = QStringLiteral("*.*"),
                                      .RestorePath = Options.StorePath,
                                      .Showprogress = Options.Showprogress},
                                     TargetFile) &&
                             CompareDir(source, scratch.path(), Options.IncludeFileMask, Options.Recurse);
                }
            }
        } catch (const std::exception &E) {
            AddError(ExceptionMessage(E));
        }
    }

    if (AnyZipError)
        Result = false;
    // Result can only be true when the checks passed, so temp is set here.
    if (Result && !temp->commit()) {
        AddError(QStringLiteral("Nelze vytvořit soubor %1").arg(TargetFile));
        Result = false;
    }
    // Resetting removes the new file unless it was committed, so a failed run leaves any old
    // archive as it was.
    temp.reset(); // gone unless committed, before the result file tells the run's end
    WriteResult(Options.ResultFile, Result);
    return Result;
}

bool TZip::UnArchive(const TUnArchiveOptions &Options)
{
    return Extract(Options, Options.SourceFile);
}

bool TZip::Extract(const TUnArchiveOptions &Options, const QString &ShownName)
{
    bool Result = false;
    Begin(Options.ProgressFile);
    const QStringList masks = ZipMasks(Options.IncludeFileMask);
    const QString target = NormalDir(Options.TargetDirectory);
    // During Archive's test, the 75..100 range set by Archive stays.
    if (!InternalCheckingZip) {
        ProgresStart = 0;
        ProgressStop = 100;
    }

    TChecks check([this](const QString &Text) { AddError(Text); });
    check([&] { return target.isEmpty(); }, QStringLiteral("Zadejte cílový adresář se soubory pro obnovu!"));
    check([&] { return !hostfs::fileExists(Options.SourceFile); },
          QStringLiteral("Neexistující zdrojový soubor ") + ShownName + QStringLiteral(" pro rozbalení!"));
    check([&] { return !hostfs::directoryExists(target) && !hostfs::createDirectories(target); },
          QStringLiteral("Nelze založit cílový adresář ") + target);
    if (!Options.ProgressFile.isEmpty() && hostfs::fileExists(Options.ProgressFile))
        (void)hostfs::removeFile(Options.ProgressFile);

    if (check.Passed()) {
        try {
            if (Options.Showprogress)
                OpenWindow((Options.TestOnly ? QStringLiteral("TEST archivu ")
                                             : QStringLiteral("Rozbalení archivu ")) +
                           ShownName);
            const QString archive = HostPath(Options.SourceFile);
            // A test unpacks into a scratch folder that goes away with this scope, and the scratch
            // path also serves as the shown target.
            if (Options.TestOnly) {
                const foldertree::ScratchFolder scratch(QStringLiteral("#ZIP"));
                if (!scratch.made())
                    AddError(ScratchError());
                else
                    zipformat::Unpack(archive, ShownName, scratch.path(), scratch.path() + QLatin1Char('/'),
                                      masks, Options.RestorePath, *this);
            } else {
                zipformat::Unpack(archive, ShownName, RemoveBackSlash(HostPath(target)), target, masks,
                                  Options.RestorePath, *this);
            }
            // Errors raised inside Unpack still turn this back to false through AnyZipError.
            Result = true;
        } catch (const std::exception &E) {
            AddError(ExceptionMessage(E));
        }
    }

    if (AnyZipError)
        Result = false;
    WriteResult(Options.ResultFile, Result);
    // With no result file, a failure is shown in an error box that lists the ERROR lines; this
    // also happens when Archive's test fails.
    if (Options.ResultFile.isEmpty() && !Result) {
        CloseProgress();
        QString text = QStringLiteral("Rozbalení souboru ") + ShownName + kCrLf;
        for (const QString &line : ResultList)
            text += line + kCrLf;
        if (Ui.ErrorBox)
            Ui.ErrorBox(text, QStringLiteral("ZZIP"));
    }
    return Result;
}
