// The folder picker: its flags and positions, the folder it keeps, and the window answered as a
// user would (choose, type a name, cancel).
#include "inhouse/Exception.h"
#include "inhouse/controls/ZJvBrowseFolder.h"
#include "platform/hostfs.h"
#include "support/testdir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace hostfs = platform::hostfs;

namespace {

// One row: the set of options, a packed shell version and the BIF_ mask BrowseFlags must give for
// them.
struct FlagsCase
{
    TZOptionsDir options;
    std::uint32_t version;
    std::uint32_t flags;
};

// Major goes to the high 16 bits and minor to the low 16. V(4, 72) = 0x40048 and V(4, 113) =
// 0x40071, so 4.72 sorts below 4.113, although it is larger as a decimal.
constexpr std::uint32_t V(std::uint32_t Major, std::uint32_t Minor)
{
    return (Major << 16) | Minor;
}

// The last three rows hold the same five options. At 4.72 none counts; at 4.113 only include files
// and edit box do; at 5.0 URLs, new dialog style and shareable are added too.
const FlagsCase kFlags[] = {
    {{odStatusAvailable, odNewDialogStyle}, V(6, 0), BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE},
    {{odOnlyDirectory, odSystemAncestorsOnly, odFileSystemDirectoryOnly},
     V(6, 0),
     BIF_RETURNFSANCESTORS | BIF_RETURNONLYFSDIRS},
    // Computers and printers replace what came before them; the rest adds.
    {{odBrowseForComputer, odOnlyPrinters, odNoBelowDomain},
     V(6, 0),
     BIF_BROWSEFORPRINTER | BIF_DONTGOBELOWDOMAIN},
    {{odBrowseForComputer, odStatusAvailable}, V(6, 0), BIF_BROWSEFORCOMPUTER | BIF_STATUSTEXT},
    // Options that count from a shell version on: 4.71 and 4.72 stay below 4.113.
    {{odIncludeFiles, odEditBox, odIncludeUrls, odNewDialogStyle, odShareable}, V(4, 72), 0},
    {{odIncludeFiles, odEditBox, odIncludeUrls, odNewDialogStyle, odShareable},
     V(4, 113),
     BIF_BROWSEINCLUDEFILES | BIF_EDITBOX},
    {{odIncludeFiles, odEditBox, odIncludeUrls, odNewDialogStyle, odShareable},
     V(5, 0),
     BIF_BROWSEINCLUDEFILES | BIF_EDITBOX | BIF_BROWSEINCLUDEURLS | BIF_NEWDIALOGSTYLE | BIF_SHAREABLE},
};

TEST(BrowseFolder, FlagsFollowTheOptionsAndTheShellVersion)
{
    for (const FlagsCase &c : kFlags) {
        // The option bits and the version in hex name the failing row, since the loop has no
        // index.
        SCOPED_TRACE(testing::Message()
                     << "options " << c.options.Bits() << " version " << std::hex << c.version);
        EXPECT_EQ(BrowseFlags(c.options, c.version), c.flags);
    }
}

struct PositionCase
{
    TZJvFolderPos position;
    QPoint at;
};

TEST(BrowseFolder, CornersPutTheWholeFramedWindowInsideTheWorkArea)
{
    // A work area that does not start at the screen's origin (a panel on the left and on top),
    // a window of 300 x 200 with a frame of 4 on each side and a caption of 20.
    const QRect work(50, 30, 1000, 700);
    // The owner's centre works out to (200 + (400 - 300) / 2, 100 + (300 - 200) / 2) = (250, 150),
    // the fpFormCenter row.
    const QRect owner(200, 100, 400, 300);
    // QMargins takes left, top, right, bottom. The outer window is therefore client + (8, 24) =
    // 308 x 224.
    const QMargins frame(4, 20, 4, 4);
    const QSize client(300, 200);
    // For fpTopRight, x = 1050 - 300 - 8 = 742, so the outer right edge is 742 + 308 = 1050, the
    // work area's right edge. For the bottom rows, y = 730 - 200 - 24 = 506, and 506 + 224 = 730
    // is its bottom.
    const PositionCase cases[] = {
        {fpDefault, {0, 0}},
        {fpScreenCenter, {(1000 - 300) / 2, (700 - 200) / 2}}, // measured from the screen's origin
        {fpFormCenter, {200 + 50, 100 + 50}},
        {fpTopLeft, {50, 30}},
        {fpTopRight, {1050 - 300 - 8, 30}},
        {fpBottomLeft, {50, 730 - 200 - 20 - 4}},
        {fpBottomRight, {1050 - 300 - 8, 730 - 200 - 20 - 4}},
    };
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.position));
        const QPoint at = BrowsePosition(c.position, client, work, owner, frame);
        EXPECT_EQ(at, c.at);
        // Only the positions from fpTopLeft on, the four corners here, must fit inside the work
        // area. The centred and default ones are not checked for it.
        if (c.position >= fpTopLeft) {
            const QRect outer(at, client.grownBy(QMargins(0, 0, frame.left() + frame.right(),
                                                          frame.top() + frame.bottom())));
            EXPECT_TRUE(work.contains(outer)) << outer.x() << "," << outer.y();
        }
    }
    // Halves drop their remainder toward zero, also below zero.
    EXPECT_EQ(BrowsePosition(fpScreenCenter, QSize(301, 201), QRect(0, 0, 100, 100), owner, frame),
              QPoint(-100, -50));
}

TEST(BrowseFolder, DirectoryIsKeptWithoutATrailingSeparatorExceptAtADriveRoot)
{
    // A bare drive letter reads back with its root separator. A trailing separator is dropped
    // unless DirectoryWithBacklash is set, and then it is added back. Roots, the empty string and
    // "1:", which is no drive letter, come back unchanged.
    const struct
    {
        const char *written;
        const char *read;
        const char *readWithSeparator;
    } cases[] = {
        {"C:", "C:\\", "C:\\"},
        {"C:\\", "C:\\", "C:\\"},
        {"d:", "d:\\", "d:\\"},
        {"C:\\Data\\", "C:\\Data", "C:\\Data\\"},
        {"C:\\Data", "C:\\Data", "C:\\Data\\"},
        {"/home/u/", "/home/u", "/home/u/"},
        {"/", "/", "/"},
        {"", "", ""},
        {"1:", "1:", "1:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        // A fresh browser per row, so DirectoryWithBacklash set in one row does not leak into the
        // next.
        TZJvBrowseFolder browser;
        browser.SetDirectory(QString::fromUtf8(c.written));
        EXPECT_EQ(browser.Directory(), QString::fromUtf8(c.read));
        browser.DirectoryWithBacklash = true;
        EXPECT_EQ(browser.Directory(), QString::fromUtf8(c.readWithSeparator));
    }
}

TEST(BrowseFolder, TheBaseDialogCannotBeExecuted)
{
    TZJvCommonDialog base;
    // Execute on the common base throws Exception rather than showing a window.
    EXPECT_THROW(base.Execute(), Exception);
}

// A work folder with "Data", "Data/Rok 2026" and "Jiná", mounted as C:.
class BrowseWindow : public ::testing::Test
{
protected:
    // Writing a file creates its folders, so Data, Data/Rok 2026 and Jiná exist. The old drive
    // table is saved before C: is pointed at the work folder, so paths like "C:\Data" resolve into
    // it.
    void SetUp() override
    {
        dir_.write(QStringLiteral("Data/Rok 2026/x.txt"), "x");
        dir_.write(QStringLiteral("Jiná/y.txt"), "y");
        previous_ = hostfs::driveTable();
        hostfs::setDriveTable({{QLatin1Char('C'), dir_.path()}});
    }
    // Restores the saved table so other tests see the drive mapping they started with.
    void TearDown() override { hostfs::setDriveTable(previous_); }

    // Does Act to the browser's window once it is set up (its initialisation has run).
    static void Answer(const std::function<void(QDialog *)> &Act)
    {
        // Execute and GetDirectory block in a modal loop, so Act must be queued first. The inner
        // timer waits one more round of the loop so the window's own set-up has run before Act
        // inspects it.
        QTimer::singleShot(0, [Act] {
            QTimer::singleShot(0, [Act] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (dialog == nullptr) {
                    ADD_FAILURE() << "no window";
                    return;
                }
                Act(dialog);
                // A window still open after Act is rejected, so the blocking call returns and the
                // test cannot hang.
                if (dialog->isVisible())
                    dialog->reject();
            });
        });
    }
    static QTreeView *Tree(QDialog *Dialog) { return Dialog->findChild<QTreeView *>(QStringLiteral("Tree")); }
    static QString Selected(QDialog *Dialog)
    {
        const QModelIndex item = Tree(Dialog)->currentIndex();
        // Gives an empty string when nothing is current, such as an invalid index set on purpose.
        return item.isValid() ? item.data(QFileSystemModel::FilePathRole).toString() : QString();
    }
    static void Select(QDialog *Dialog, const QString &Path)
    {
        // The tree shows a proxy over a QFileSystemModel. The path is looked up in the source
        // model and mapped to the proxy's index before it is made current.
        auto *view = qobject_cast<QSortFilterProxyModel *>(Tree(Dialog)->model());
        ASSERT_NE(view, nullptr);
        auto *model = qobject_cast<QFileSystemModel *>(view->sourceModel());
        Tree(Dialog)->setCurrentIndex(view->mapFromSource(model->index(Path)));
    }
    static void Press(QDialog *Dialog, const char *Name)
    {
        auto *button = Dialog->findChild<QPushButton *>(QString::fromUtf8(Name));
        // A missing button fails with its name and leaves only this helper; the caller goes on.
        ASSERT_NE(button, nullptr) << Name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    TestDir dir_;
    hostfs::DriveTable previous_;
};

TEST_F(BrowseWindow, GetDirectoryPreselectsTheGivenFolderAndReturnsTheChosenOne)
{
    const struct
    {
        const char *dir;
        const char *preselected; // below the work folder
    } cases[] = {{"C:\\Data\\", "/Data"}, {"C:\\data\\rok 2026", "/Data/Rok 2026"}, {"C:", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        QString dir = QString::fromUtf8(c.dir);
        QString preselected;
        QString title;
        Answer([&](QDialog *dialog) {
            preselected = Selected(dialog);
            title = dialog->findChild<QLabel *>(QStringLiteral("TitleLabel"))->text();
            Select(dialog, dir_.file(QStringLiteral("Jiná")));
            Press(dialog, "OkBtn");
        });
        EXPECT_TRUE(GetDirectory(dir, QStringLiteral("Vyberte složku"), fpTopLeft, nullptr));
        EXPECT_EQ(preselected, dir_.path() + QString::fromUtf8(c.preselected));
        EXPECT_EQ(title, QStringLiteral("Vyberte složku"));
        // dir is in and out. It comes back as the host path of the chosen folder, not in the "C:\"
        // form it went in with.
        EXPECT_EQ(dir, dir_.file(QStringLiteral("Jiná")));
    }
}

TEST_F(BrowseWindow, CancelAndTheWindowsCloseLeaveTheFolderAsItWas)
{
    // The empty name stands for closing the window itself instead of pressing a button.
    for (const char *button : {"CancelBtn", ""}) {
        SCOPED_TRACE(button);
        QString dir = QStringLiteral("C:\\Data");
        Answer([button](QDialog *dialog) {
            Select(dialog, QDir::rootPath());
            if (*button)
                Press(dialog, button);
            else
                dialog->close();
        });
        // Cancel and close both return false and leave dir untouched, although the root was
        // selected first.
        EXPECT_FALSE(GetDirectory(dir, QString(), fpScreenCenter, nullptr));
        EXPECT_EQ(dir, QStringLiteral("C:\\Data"));
    }
}

TEST_F(BrowseWindow, WithoutAnOwnerTheWindowGoesToTheScreensCentre)
{
    QPoint at;
    QSize size;
    QRect work;
    Answer([&](QDialog *dialog) {
        at = dialog->pos();
        size = dialog->size();
        work = dialog->screen()->availableGeometry();
    });
    QString dir;
    EXPECT_FALSE(GetDirectory(dir, QString(), fpBottomRight, nullptr));
    // With no owner, fpBottomRight is not used. The window is centred by the work area's size,
    // measured from the screen's origin as in BrowsePosition.
    EXPECT_EQ(at, QPoint((work.width() - size.width()) / 2, (work.height() - size.height()) / 2));

    // With an owner the position asked for holds.
    QWidget owner;
    owner.setGeometry(10, 10, 200, 100);
    owner.show();
    Answer([&](QDialog *dialog) {
        at = dialog->pos();
        size = dialog->size();
    });
    EXPECT_FALSE(GetDirectory(dir, QString(), fpBottomRight, &owner));
    // With an owner shown, the bottom-right corner of the work area holds.
    EXPECT_EQ(at, QPoint(work.x() + work.width() - size.width(), work.y() + work.height() - size.height()));
}

TEST_F(BrowseWindow, ATypedNameIsChosenWhenItIsAFolderAndNothingIsWhenItIsNot)
{
    const struct
    {
        const char *typed;
        bool chosen;
        const char *directory; // below the work folder, when chosen
    } cases[] = {{"Rok 2026", true, "/Data/Rok 2026"}, {"Nova slozka", false, ""}, {"x.txt", false, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        TZJvBrowseFolder browser;
        browser.Options = TZOptionsDir{odEditBox, odStatusAvailable};
        browser.SetDirectory(QStringLiteral("C:\\Data"));
        Answer([&](QDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("EditBox"));
            ASSERT_NE(edit, nullptr);
            // The edit box starts with the display name of the preset folder, not its full path.
            EXPECT_EQ(edit->text(), QStringLiteral("Data"));
            edit->clear();
            QTest::keyClicks(edit, QString::fromUtf8(c.typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        EXPECT_EQ(browser.Execute(), c.chosen);
        // DisplayName holds the typed text whether or not it led to a folder. Directory keeps its
        // old "C:\Data" form when nothing was chosen.
        EXPECT_EQ(browser.DisplayName(), QString::fromUtf8(c.typed));
        EXPECT_EQ(browser.Directory(),
                  c.chosen ? dir_.path() + QString::fromUtf8(c.directory) : QStringLiteral("C:\\Data"));
    }
}

TEST_F(BrowseWindow, AFolderThatVanishedBeforeOkIsNoResultButKeepsItsName)
{
    TZJvBrowseFolder browser;
    browser.SetDirectory(QStringLiteral("C:\\Data\\Rok 2026"));
    Answer([&](QDialog *dialog) {
        // The folder is removed while the window is open, so it is gone at the moment OK is
        // pressed.
        ASSERT_TRUE(QDir(dir_.file(QStringLiteral("Data/Rok 2026"))).removeRecursively());
        Press(dialog, "OkBtn");
    });
    EXPECT_FALSE(browser.Execute());
    // The failed OK leaves Directory in its original drive-letter form; only DisplayName takes the
    // folder's last name.
    EXPECT_EQ(browser.Directory(), QStringLiteral("C:\\Data\\Rok 2026"));
    EXPECT_EQ(browser.DisplayName(), QStringLiteral("Rok 2026"));
}

TEST_F(BrowseWindow, EventsStatusLineAndOkButtonWhileTheWindowIsOpen)
{
    TZJvBrowseFolder browser;
    browser.RootDirectory = fdDesktop;
    // An empty Title means the window has no title label at all (checked below).
    browser.Title = QString();
    QStringList changes;
    bool initialized = false;
    bool okEnabled = true;
    QString status;
    browser.SetStatusText(QStringLiteral("before")); // nothing outside Execute
    // The handler runs while the window exists: Sender is the browser and Window() is set. The
    // status text and the disabled OK set here are what Answer then sees.
    browser.OnInitialized = [&](QObject *Sender) {
        initialized = Sender == &browser && browser.Window() != nullptr;
        browser.SetStatusText(QStringLiteral("Vyberte adresář"));
        browser.SetOkEnabled(false);
    };
    browser.OnChange = [&](QObject *, const QString &Directory) { changes.append(Directory); };
    Answer([&](QDialog *dialog) {
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("TitleLabel")), nullptr);
        status = dialog->findChild<QLabel *>(QStringLiteral("StatusText"))->text();
        okEnabled = dialog->findChild<QPushButton *>(QStringLiteral("OkBtn"))->isEnabled();
        Select(dialog, dir_.file(QStringLiteral("Data")));
        // The invalid index reports an empty path through OnChange, the last entry in changes.
        Tree(dialog)->setCurrentIndex(QModelIndex()); // an item without a path
        Press(dialog, "OkBtn");                       // disabled: nothing happens
        Press(dialog, "CancelBtn");
    });
    EXPECT_FALSE(browser.Execute());
    EXPECT_TRUE(initialized);
    EXPECT_EQ(status, QStringLiteral("Vyberte adresář"));
    EXPECT_FALSE(okEnabled);
    // The root is the first selection.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("/"), dir_.file(QStringLiteral("Data")), QString()}));
    // Window() is cleared again once Execute returns.
    EXPECT_EQ(browser.Window(), nullptr);
}

TEST_F(BrowseWindow, AnExceptionOfAHandlerEndsTheWindowWithoutAResult)
{
    TZJvBrowseFolder browser;
    // Any selection change throws, so selecting Data ends the window. Execute returns false and
    // Directory stays at its empty starting value.
    browser.OnChange = [](QObject *, const QString &) { throw Exception(QStringLiteral("chyba")); };
    Answer([&](QDialog *dialog) { Select(dialog, dir_.file(QStringLiteral("Data"))); });
    EXPECT_FALSE(browser.Execute());
    EXPECT_EQ(browser.Directory(), QString());
}

TEST(BrowseFolder, RootsOfTheTreeFollowTheUsersFolders)
{
    TestDir home;
    // Both XDG variables point into the temporary home. user-dirs.dirs there gives the desktop,
    // templates and documents folders.
    qputenv("XDG_CONFIG_HOME", home.file(QStringLiteral("cfg")).toUtf8());
    qputenv("XDG_DATA_HOME", home.file(QStringLiteral("data")).toUtf8());
    home.write(QStringLiteral("cfg/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"/srv/plocha\"\n"
                                                     "XDG_TEMPLATES_DIR=\"/srv/sablony\"\n"
                                                     "XDG_DOCUMENTS_DIR=\"/srv/doklady\"\n");
    const struct
    {
        TZFromDirectory root;
        QString folder;
    } cases[] = {
        {fdRootFolder, QStringLiteral("/")},
        {fdDesktop, QStringLiteral("/")},
        {fdMyComputer, QStringLiteral("/")},
        {fdPrinters, QStringLiteral("/")},
        {fdDesktopDirectory, QStringLiteral("/srv/plocha")},
        {fdPersonal, QStringLiteral("/srv/doklady")},
        {fdTemplates, QStringLiteral("/srv/sablony")},
        {fdPrograms, home.file(QStringLiteral("data/applications"))},
        {fdStartMenu, home.file(QStringLiteral("data/applications"))},
        {fdStartup, home.file(QStringLiteral("cfg/autostart"))},
        {fdRecycleBin, home.file(QStringLiteral("data/Trash/files"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.root));
        EXPECT_EQ(BrowseRootFolder(c.root), c.folder);
    }
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
