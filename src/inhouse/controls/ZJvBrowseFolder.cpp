#include "inhouse/controls/ZJvBrowseFolder.h"

#include "inhouse/Exception.h"
#include "inhouse/controls/uZDialogs.h"
#include "inhouse/uZUtils.h"
#include "platform/gui/shell.h"
#include "platform/gui/windows.h"
#include "platform/hostfs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace windows = platform::windows;

bool TZJvCommonDialog::Execute()
{
    throw Exception(QStringLiteral("Abstract Error"));
}

std::uint32_t BrowseFlags(TZOptionsDir Options, std::uint32_t ShellVersion)
{
    constexpr std::uint32_t v4_113 = (4u << 16) | 113u;
    constexpr std::uint32_t v5 = 5u << 16;
    std::uint32_t flags = 0;
    if (Options.Contains(odBrowseForComputer))
        flags = BIF_BROWSEFORCOMPUTER;
    if (Options.Contains(odOnlyPrinters))
        flags = BIF_BROWSEFORPRINTER;
    if (Options.Contains(odNoBelowDomain))
        flags |= BIF_DONTGOBELOWDOMAIN;
    if (Options.Contains(odSystemAncestorsOnly))
        flags |= BIF_RETURNFSANCESTORS;
    if (Options.Contains(odFileSystemDirectoryOnly))
        flags |= BIF_RETURNONLYFSDIRS;
    if (Options.Contains(odStatusAvailable))
        flags |= BIF_STATUSTEXT;
    if (Options.Contains(odIncludeFiles) && ShellVersion >= v4_113)
        flags |= BIF_BROWSEINCLUDEFILES;
    if (Options.Contains(odIncludeUrls) && ShellVersion >= v5)
        flags |= BIF_BROWSEINCLUDEURLS;
    if (Options.Contains(odEditBox) && ShellVersion >= v4_113)
        flags |= BIF_EDITBOX;
    if (Options.Contains(odNewDialogStyle) && ShellVersion >= v5)
        flags |= BIF_NEWDIALOGSTYLE;
    if (Options.Contains(odShareable) && ShellVersion >= v5)
        flags |= BIF_SHAREABLE;
    return flags;
}

QString BrowseRootFolder(TZFromDirectory Root)
{
    namespace shell = platform::shell;
    switch (Root) {
    case fdDesktopDirectory:
        return shell::userFolder(shell::UserFolder::Desktop);
    case fdPersonal:
        return shell::userFolder(shell::UserFolder::Documents);
    case fdTemplates:
        return shell::userFolder(shell::UserFolder::Templates);
    case fdPrograms:
    case fdStartMenu:
        return shell::applicationsFolder();
    case fdStartup:
        return shell::autostartFolder();
    case fdRecycleBin:
        return shell::trashFolder();
    default:
        return QStringLiteral("/");
    }
}

QPoint BrowsePosition(TZJvFolderPos Position, QSize Client, QRect Work, QRect Owner, QMargins Frame)
{
    const int w = Client.width();
    const int h = Client.height();
    // The window's frame on the sides, and its caption with the frame below.
    const int frameX = Frame.left() + Frame.right();
    const int captionY = Frame.top();
    const int frameY = Frame.bottom();
    const int right = Work.x() + Work.width();
    const int bottom = Work.y() + Work.height();
    switch (Position) {
    case fpScreenCenter:
        return {(Work.width() - w) / 2, (Work.height() - h) / 2};
    case fpFormCenter:
        return {Owner.x() + (Owner.width() - w) / 2, Owner.y() + (Owner.height() - h) / 2};
    case fpTopLeft:
        return Work.topLeft();
    case fpTopRight:
        return {right - w - frameX, Work.y()};
    case fpBottomLeft:
        return {Work.x(), bottom - h - captionY - frameY};
    case fpBottomRight:
        return {right - w - frameX, bottom - h - captionY - frameY};
    case fpDefault:
        break;
    }
    return {};
}

namespace {

// The file system with one top item, the root: its siblings are left out.
class TRootOnlyModel : public QSortFilterProxyModel
{
public:
    TRootOnlyModel(QFileSystemModel *Source, const QString &Root, QObject *Parent)
        : QSortFilterProxyModel(Parent), FSource(Source), FRoot(Root)
    {
        setSourceModel(Source);
        FParentOfRoot = Source->index(Root).parent();
    }
    [[nodiscard]] QModelIndex ParentOfRoot() const { return mapFromSource(FParentOfRoot); }

protected:
    [[nodiscard]] bool filterAcceptsRow(int Row, const QModelIndex &Parent) const override
    {
        return Parent != FParentOfRoot || FSource->filePath(FSource->index(Row, 0, Parent)) == FRoot;
    }

private:
    QFileSystemModel *FSource;
    QString FRoot;
    QPersistentModelIndex FParentOfRoot;
};

// The browser's window: an optional text, the tree, an optional edit box and status line, OK and
// Cancel.
class TZBrowseForm : public QDialog
{
public:
    TZBrowseForm(QWidget *Owner, const QString &Title, const QString &Root, std::uint32_t Flags)
        : QDialog(Owner), FRoot(Root)
    {
        setWindowTitle(QStringLiteral("Vyhledat složku"));
        setObjectName(QStringLiteral("ZJvBrowseFolder"));
        auto *layout = new QVBoxLayout(this);
        if (!Title.isEmpty()) {
            auto *text = new QLabel(Title, this);
            text->setObjectName(QStringLiteral("TitleLabel"));
            text->setWordWrap(true);
            layout->addWidget(text);
        }
        if ((Flags & BIF_STATUSTEXT) != 0) {
            Status = new QLabel(this);
            Status->setObjectName(QStringLiteral("StatusText"));
            layout->addWidget(Status);
        }
        Model = new QFileSystemModel(this);
        Model->setReadOnly(true);
        Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot |
                         ((Flags & BIF_BROWSEINCLUDEFILES) != 0 ? QDir::Files : QDir::Filters()));
        Model->setRootPath(FRoot);
        View = new TRootOnlyModel(Model, FRoot, this);
        Tree = new QTreeView(this);
        Tree->setObjectName(QStringLiteral("Tree"));
        Tree->setModel(View);
        Tree->setRootIndex(View->ParentOfRoot());
        Tree->setHeaderHidden(true);
        for (int column = 1; column < Model->columnCount(); ++column)
            Tree->hideColumn(column);
        layout->addWidget(Tree);
        if ((Flags & BIF_EDITBOX) != 0) {
            layout->addWidget(new QLabel(QStringLiteral("Složka:"), this));
            Edit = new QLineEdit(this);
            Edit->setObjectName(QStringLiteral("EditBox"));
            layout->addWidget(Edit);
        }
        auto *buttons = new QDialogButtonBox(this);
        Ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        Ok->setObjectName(QStringLiteral("OkBtn"));
        Ok->setDefault(true);
        QPushButton *cancel = buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("CancelBtn"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        resize(320, 400);
        if ((Flags & BIF_NEWDIALOGSTYLE) == 0)
            setFixedSize(size());
    }

    // The path and name of a tree item; '' for none.
    [[nodiscard]] QString PathOf(const QModelIndex &Item) const
    {
        return Item.isValid() ? Model->filePath(View->mapToSource(Item)) : QString();
    }
    [[nodiscard]] QString NameOf(const QModelIndex &Item) const
    {
        return Item.isValid() ? Model->fileName(View->mapToSource(Item)) : QString();
    }
    // Selects Path when the tree holds it, else the root.
    void Select(const QString &HostPath)
    {
        const QString path = QDir::cleanPath(HostPath);
        const QString below = FRoot.endsWith(QLatin1Char('/')) ? FRoot : FRoot + QLatin1Char('/');
        const bool held =
            !HostPath.isEmpty() && (path == FRoot || path.startsWith(below)) && QFileInfo(path).exists();
        const QModelIndex item = View->mapFromSource(Model->index(held ? path : FRoot));
        Tree->setCurrentIndex(item);
        Tree->scrollTo(item);
    }

    QString FRoot;
    QFileSystemModel *Model = nullptr;
    TRootOnlyModel *View = nullptr;
    QTreeView *Tree = nullptr;
    QLineEdit *Edit = nullptr;
    QLabel *Status = nullptr;
    QPushButton *Ok = nullptr;
};

QWidget *OwnerWindowOf(QObject *Owner)
{
    if (auto *control = qobject_cast<QWidget *>(Owner))
        return control->window();
    return ApplicationMainForm();
}

bool OnX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && windows::hasDisplay();
}

} // namespace

TZJvBrowseFolder::TZJvBrowseFolder(QObject *AOwner)
    : TZJvCommonDialog(AOwner), FOwnerWindow(OwnerWindowOf(AOwner))
{}

QString TZJvBrowseFolder::Directory() const
{
    return DirectoryWithBacklash ? NormalDir(FDirectory) : FDirectory;
}

void TZJvBrowseFolder::SetDirectory(const QString &Value)
{
    if (Value.isEmpty()) {
        FDirectory.clear();
        return;
    }
    QString dir = RemoveBackSlash(Value);
    if (dir.size() <= 2 && dir.endsWith(QLatin1Char(':')) && dir.front().isLetter())
        dir += QLatin1Char('\\');
    FDirectory = dir;
}

void TZJvBrowseFolder::SetOkEnabled(bool Value)
{
    if (auto *form = static_cast<TZBrowseForm *>(FWindow))
        form->Ok->setEnabled(Value);
}

void TZJvBrowseFolder::SetStatusText(const QString &Value)
{
    if (auto *form = static_cast<TZBrowseForm *>(FWindow); form != nullptr && form->Status != nullptr)
        form->Status->setText(Value);
}

void TZJvBrowseFolder::Initialized()
{
    auto *form = static_cast<TZBrowseForm *>(FWindow);
    if (Position != fpDefault) {
        const bool x11 = OnX11();
        const QRect work = x11 ? windows::workArea() : form->screen()->availableGeometry();
        const QMargins frame = x11 ? windows::frameExtents(form->winId()) : QMargins();
        QRect owner = work; // without an owner window, its centre is the work area's
        if (FOwnerWindow != nullptr && FOwnerWindow->isVisible())
            owner = x11 ? windows::frameGeometry(FOwnerWindow->winId()) : FOwnerWindow->frameGeometry();
        const QPoint at = BrowsePosition(Position, form->size(), work, owner, frame);
        if (x11)
            windows::move(form->winId(), at.x(), at.y());
        else
            form->move(at);
    }
    form->Select(FDirectory.isEmpty() ? QString() : platform::hostfs::toHostPath(FDirectory));
    if (OnInitialized)
        OnInitialized(this);
}

bool TZJvBrowseFolder::Execute()
{
    FWindow = nullptr;
    if (GetShellVersion() < (4u << 16))
        throw Exception(QStringLiteral("Shell není kompatibilní s komponentou BrowseForFolder"));
    const std::uint32_t flags = BrowseFlags(Options, GetShellVersion());
    QString root = BrowseRootFolder(RootDirectory);
    if (!QFileInfo(root).isDir())
        root = QStringLiteral("/");
    TZBrowseForm form(FOwnerWindow, Title, root, flags);
    bool failed = false;
    // What a handler raises ends the browser without a result.
    auto guarded = [&form, &failed](const std::function<void()> &Step) {
        try {
            Step();
        } catch (...) {
            failed = true;
            form.reject();
        }
    };
    QObject::connect(form.Tree->selectionModel(), &QItemSelectionModel::currentChanged, &form,
                     [this, &form, &guarded](const QModelIndex &Current) {
                         const QString path = form.PathOf(Current);
                         if (form.Edit != nullptr)
                             form.Edit->setText(form.NameOf(Current));
                         if (OnChange)
                             guarded([this, &path] { OnChange(this, path); });
                     });
    QTimer::singleShot(0, &form, [this, &form, &guarded] {
        FWindow = &form;
        guarded([this] { Initialized(); });
    });
    const bool confirmed = form.exec() == QDialog::Accepted && !failed;
    form.Tree->selectionModel()->disconnect(&form); // the handlers hear nothing of the window's end
    FWindow = nullptr;
    if (!confirmed)
        return false;
    QString path = form.PathOf(form.Tree->currentIndex());
    QString name = form.NameOf(form.Tree->currentIndex());
    if (form.Edit != nullptr && form.Edit->text() != name) {
        // A name typed into the edit box: a folder below the selected one, or an absolute path.
        name = form.Edit->text();
        path = name.isEmpty() ? QString() : QDir(path).absoluteFilePath(name);
    }
    FDisplayName = name;
    const QFileInfo chosen(path);
    if (path.isEmpty() || !(chosen.isDir() || ((flags & BIF_BROWSEINCLUDEFILES) != 0 && chosen.isFile())))
        return false;
    SetDirectory(QDir::cleanPath(path));
    return true;
}

bool GetDirectory(QString &Dir, const QString &Title, TZJvFolderPos Position, QObject *Owner)
{
    if (Owner == nullptr) {
        Owner = qApp;
        Position = fpScreenCenter;
    }
    TZJvBrowseFolder browser(Owner);
    browser.SetDirectory(Dir);
    browser.SetDisplayName(Dir);
    browser.Title = Title;
    browser.Position = Position;
    browser.Options = TZOptionsDir{odOnlyDirectory, odSystemAncestorsOnly, odFileSystemDirectoryOnly};
    browser.RootDirectory = fdRootFolder;
    if (!browser.Execute())
        return false;
    Dir = browser.Directory();
    return true;
}
