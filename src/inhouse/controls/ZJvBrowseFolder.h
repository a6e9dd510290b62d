#pragma once
// TZJvBrowseFolder: asks the user for a folder in a modal folder tree, placed on the screen by
// Position, with a preselected folder; GetDirectory wraps it for a one-off question.
//
// The tree shows the folders under RootDirectory (files too with odIncludeFiles); nothing
// selected means the root itself. The options choose the parts of the window: a status line
// (odStatusAvailable), an edit box for a folder's name (odEditBox), a resizable window
// (odNewDialogStyle).
#include "inhouse/controls/ZKompoType.h"

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QDialog;

// The base of the in-house dialog components: Execute shows the dialog; the base's own raises.
class TZJvCommonDialog : public QObject
{
    Q_OBJECT
public:
    explicit TZJvCommonDialog(QObject *AOwner = nullptr) : QObject(AOwner) {}
    virtual bool Execute();
};

enum TZOptionsDirectory : std::uint8_t {
    odBrowseForComputer,
    odOnlyDirectory,
    odOnlyPrinters,
    odNoBelowDomain,
    odSystemAncestorsOnly,
    odFileSystemDirectoryOnly,
    odStatusAvailable,
    odIncludeFiles,
    odIncludeUrls,
    odEditBox,
    odNewDialogStyle,
    odShareable,
};

// A set of TZOptionsDirectory in 16 bits.
class TZOptionsDir
{
public:
    constexpr TZOptionsDir() = default;
    constexpr TZOptionsDir(std::initializer_list<TZOptionsDirectory> Items)
    {
        for (const TZOptionsDirectory Item : Items)
            FBits = static_cast<std::uint16_t>(FBits | (1u << Item));
    }
    [[nodiscard]] constexpr bool Contains(TZOptionsDirectory Item) const
    {
        return (FBits & (1u << Item)) != 0;
    }
    [[nodiscard]] constexpr std::uint16_t Bits() const { return FBits; }
    friend constexpr bool operator==(TZOptionsDir, TZOptionsDir) = default;

private:
    std::uint16_t FBits = 0;
};

enum TZJvFolderPos : std::uint8_t {
    fpDefault,
    fpScreenCenter,
    fpFormCenter,
    fpTopLeft,
    fpTopRight,
    fpBottomLeft,
    fpBottomRight,
};

enum TZFromDirectory : std::uint8_t {
    fdRootFolder,
    fdRecycleBin,
    fdControlPanel,
    fdDesktop,
    fdDesktopDirectory,
    fdMyComputer,
    fdFonts,
    fdNetHood,
    fdNetWork,
    fdPersonal,
    fdPrinters,
    fdPrograms,
    fdRecent,
    fdSendTo,
    fdStartMenu,
    fdStartup,
    fdTemplates,
};

// Raised on each change of the selection with its path ('' for an item that is no folder or file).
using TZJvDirChange = std::function<void(QObject *Sender, const QString &Directory)>;

// The browser's flags (BIF_ values) for Options under a shell of ShellVersion (major in the high
// 16 bits): some options count only from a version on.
enum : std::uint32_t {
    BIF_RETURNONLYFSDIRS = 0x1,
    BIF_DONTGOBELOWDOMAIN = 0x2,
    BIF_STATUSTEXT = 0x4,
    BIF_RETURNFSANCESTORS = 0x8,
    BIF_EDITBOX = 0x10,
    BIF_NEWDIALOGSTYLE = 0x40,
    BIF_BROWSEINCLUDEURLS = 0x80,
    BIF_BROWSEFORCOMPUTER = 0x1000,
    BIF_BROWSEFORPRINTER = 0x2000,
    BIF_BROWSEINCLUDEFILES = 0x4000,
    BIF_SHAREABLE = 0x8000,
};
[[nodiscard]] std::uint32_t BrowseFlags(TZOptionsDir Options, std::uint32_t ShellVersion);

// The host folder at the top of the tree for Root.
[[nodiscard]] QString BrowseRootFolder(TZFromDirectory Root);

// Where the window's outer corner goes: Client is the window's inner size, Work the desktop's
// work area, Owner the owner window's outer rectangle, Frame the window manager's decorations
// (the caption is the top). The corners put the whole window inside the work area.
[[nodiscard]] QPoint BrowsePosition(TZJvFolderPos Position, QSize Client, QRect Work, QRect Owner,
                                    QMargins Frame);

class TZJvBrowseFolder : public TZJvCommonDialog
{
    Q_OBJECT
public:
    explicit TZJvBrowseFolder(QObject *AOwner = nullptr);

    // The starting folder before Execute, the chosen one after it; with DirectoryWithBacklash
    // read with a trailing separator. Written without one, except that "C:" becomes "C:\".
    [[nodiscard]] QString Directory() const;
    void SetDirectory(const QString &Value);
    [[nodiscard]] QString DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString &Value) { FDisplayName = Value; }
    TZOptionsDir Options{odStatusAvailable, odNewDialogStyle};
    TZJvFolderPos Position = fpDefault;
    TZFromDirectory RootDirectory = fdRootFolder;
    QString Title; // the text above the tree; none when empty
    bool DirectoryWithBacklash = false;
    TNotifyEvent OnInitialized;
    TZJvDirChange OnChange;

    // Shows the tree modally; true when the user confirmed an existing folder (or file), which
    // is then Directory. DisplayName is the confirmed item's name either way. Cancel: false.
    bool Execute() override;
    // While the window is open: enables or disables its OK button; sets its status line.
    void SetOkEnabled(bool Value);
    void SetStatusText(const QString &Value);

    // The window while Execute runs, else none.
    [[nodiscard]] QDialog *Window() const { return FWindow; }
    // The window that owns the browser: the owner's form, else the application's main form.
    [[nodiscard]] QWidget *OwnerWindow() const { return FOwnerWindow; }

private:
    void Initialized();

    QString FDirectory;
    QString FDisplayName;
    QPointer<QWidget> FOwnerWindow;
    QDialog *FWindow = nullptr; // not owned: Execute's own window while it runs
};

// Asks for a folder, starting at Dir, with Title above the tree. True with Dir the chosen folder
// (no trailing separator except at a drive root); false with Dir unchanged. Without Owner the
// application owns the window and it goes to the screen's centre whatever Position says.
bool GetDirectory(QString &Dir, const QString &Title, TZJvFolderPos Position, QObject *Owner);
