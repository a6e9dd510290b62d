// The desktop folder from the XDG user dirs, and launchers as a real desktop opener reads them.
#include "platform/gui/shell.h"
#include "support/skip.h"
#include "support/testdir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace shell = platform::shell;

namespace {

struct DesktopCase
{
    const char *userDirs; // nullptr: no user-dirs.dirs at all
    const char *expected; // below HOME when relative
};

// The cases cover no file, a file without a desktop line, a commented-out line, a trailing slash,
// an absolute path, and an unquoted relative value. Each case without a usable desktop line falls
// back to `Desktop` under HOME.
const DesktopCase kDesktops[] = {
    {nullptr, "Desktop"},
    {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n", "Desktop"},
    {"# XDG_DESKTOP_DIR=\"$HOME/Old\"\nXDG_DESKTOP_DIR=\"$HOME/Plocha\"\n", "Plocha"},
    {"XDG_DESKTOP_DIR=\"$HOME/Pracovní plocha/\"\n", "Pracovní plocha"},
    {"XDG_DESKTOP_DIR=\"/srv/plocha\"\n", "/srv/plocha"},
    {"XDG_DESKTOP_DIR=relative\n", "Desktop"},
};

TEST(DesktopFolder, FollowsTheUserDirsFile)
{
    TestDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.file(QStringLiteral("cfg")).toUtf8());
    for (const DesktopCase &c : kDesktops) {
        SCOPED_TRACE(c.userDirs ? c.userDirs : "(none)");
        // The file is removed before each case, so a case without user dirs never sees the
        // previous case's file.
        QFile::remove(home.file(QStringLiteral("cfg/user-dirs.dirs")));
        if (c.userDirs)
            home.write(QStringLiteral("cfg/user-dirs.dirs"), c.userDirs);
        const QString expected = QString::fromUtf8(c.expected);
        // Relative expectations are joined to HOME; absolute ones are compared as they stand.
        EXPECT_EQ(shell::desktopFolder(), expected.startsWith(QLatin1Char('/'))
                                              ? expected
                                              : home.path() + QLatin1Char('/') + expected);
    }
}

TEST(UserFolders, DocumentsTemplatesAndTheDataFoldersFollowTheXdgVariables)
{
    TestDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.file(QStringLiteral("cfg")).toUtf8());
    qputenv("XDG_DATA_HOME", home.file(QStringLiteral("data")).toUtf8());
    home.write(QStringLiteral("cfg/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n"
                                                     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n");
    EXPECT_EQ(shell::userFolder(shell::UserFolder::Documents), home.file(QStringLiteral("Dokumenty")));
    // The file has no templates line, so that folder falls back to HOME/Templates.
    EXPECT_EQ(shell::userFolder(shell::UserFolder::Templates), home.file(QStringLiteral("Templates")));
    EXPECT_EQ(shell::applicationsFolder(), home.file(QStringLiteral("data/applications")));
    EXPECT_EQ(shell::autostartFolder(), home.file(QStringLiteral("cfg/autostart")));
    EXPECT_EQ(shell::trashFolder(), home.file(QStringLiteral("data/Trash/files")));
    qunsetenv("XDG_DATA_HOME");
    // Without `XDG_DATA_HOME`, the data folder is HOME/.local/share.
    EXPECT_EQ(shell::applicationsFolder(), home.file(QStringLiteral(".local/share/applications")));
}

// Waits for a file that a started program writes (bounded).
QByteArray waitForFile(const QString &path)
{
    // Polls every 20 ms for up to 10 s, and returns an empty array if the file never appears or
    // cannot be opened.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DesktopEntry, ProgramGetsItsArgumentsAndFolderThroughTheDesktopOpener)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        TESSVAR_SKIP_FOR_MISSING("gio is not installed");
    TestDir dir;
    // A program whose name needs quoting; it records its folder and its arguments.
    const QString out = dir.file(QStringLiteral("out"));
    // The script writes to a temporary name and then renames it, so `waitForFile` never reads a
    // half-written file. The script's own name holds a space, a dollar sign and a non-ASCII
    // letter, which the Exec line must quote.
    const QString program =
        dir.write(QStringLiteral("můj $program.sh"),
                  "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" + out.toUtf8() +
                      ".tmp\"\nmv \"" + out.toUtf8() + ".tmp\" \"" + out.toUtf8() + "\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    // Writing a `.keep` file creates the working folder; cutting off the last path part gives that
    // folder's path.
    const QString work =
        dir.write(QStringLiteral("pracovní složka/.keep"), {}).section(QLatin1Char('/'), 0, -2);

    const QByteArray entry = shell::desktopEntry(
        {QStringLiteral("Zavex"), program,
         QStringLiteral(R"("a b" C:\DATA\X.TXT 100% "q\"x" $HOME `id` 'y')"), work, QString()});
    const QString launcher = dir.write(QStringLiteral("Zavex.desktop"), entry);

    QProcess p;
    // `gio launch` reads the launcher the way a desktop would, so the entry is tested against a
    // real parser.
    p.start(gio, {QStringLiteral("launch"), launcher});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString() << entry.toStdString();
    // The first line is the working folder printed by `pwd`; then each argument follows on a line
    // of its own.
    EXPECT_EQ(QString::fromUtf8(waitForFile(out)),
              work + QStringLiteral("\na b\nC:\\DATA\\X.TXT\n100%\nq\"x\n$HOME\n`id`\n'y'\n"))
        << entry.toStdString();
}

TEST(DesktopEntry, DocumentIsOpenedByAddressAndNamedAsGiven)
{
    TestDir dir;
    const QString document = dir.write(QStringLiteral("faktura č. 1.pdf"), "%PDF");
    const QString text = QString::fromUtf8(
        shell::desktopEntry({QStringLiteral("Faktura\\1"), document, QString(), dir.path(), QString()}));
    // A document becomes a Link entry, and the backslash in its name is written doubled.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Link\nName=Faktura\\\\1\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nURL=file://") + dir.path() +
                              QStringLiteral("/faktura%20%C4%8D.%201.pdf\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Exec=")));
}

} // namespace
