// Replacing Zavex's executables by a new version.
#include "commands/UpdateCommands.h"
#include "commandtest.h"
#include "support/specialfiles.h"

#include <QProcess>

namespace {

class UpdateExe : public CommandTest
{
};

// One row of kUpdates: the folder's files before, the update file's name, the result UpdateZEXE
// must return and the folder's files afterwards.
struct UpdateCase
{
    const char *what;
    FileList before;
    const char *updateFile;
    bool result;
    FileList after;
};

const UpdateCase kUpdates[] = {
    {"replaces exactly the executables present",
     {{"Z50.EXE", "old50"},
      {"ZAVEX10.EXE", "old10"},
      {"Z9.EXE", "z9"},
      {"ZAVEX51.EXE", "z51"},
      {"Z50.BAK", "bak"},
      {"NOVY.EXE", "new"}},
     "NOVY.EXE",
     true,
     {{"Z50.EXE", "new"},
      {"ZAVEX10.EXE", "new"},
      {"Z9.EXE", "z9"},
      {"ZAVEX51.EXE", "z51"},
      {"Z50.BAK", "bak"}}},
    {"names in other letter case",
     {{"z33.exe", "old"}, {"novy.exe", "new"}},
     "NOVY.EXE",
     true,
     {{"z33.exe", "new"}}},
    {"an update file that is one of the executables stays",
     {{"Z50.EXE", "new"}, {"ZAVEX10.EXE", "old"}},
     "Z50.EXE",
     true,
     {{"Z50.EXE", "new"}, {"ZAVEX10.EXE", "new"}}},
    {"nothing to replace", {{"NOVY.EXE", "new"}}, "NOVY.EXE", true, {}},
    {"missing update file", {{"Z50.EXE", "old"}}, "NOVY.EXE", false, {{"Z50.EXE", "old"}}},
};

TEST_F(UpdateExe, ReplacesTheExecutablesOfTheFolder)
{
    int i = 0;
    for (const UpdateCase &c : kUpdates) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder, numbered from 1, so files left by one row do not show in
        // the next.
        useCaseFolder(++i);
        put(c.before);
        EXPECT_EQ(UpdateZEXE(path(c.updateFile)), c.result);
        EXPECT_EQ(tree(), expected(c.after));
    }
}

TEST_F(UpdateExe, ReplacedExecutableTakesTheNewFilesPermissions)
{
    write("Z50.EXE", "old");
    write("NOVY.EXE", "new");
    QFile::setPermissions(path("NOVY.EXE"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(UpdateZEXE(path("NOVY.EXE")));
    // The owner bits come from the new file. The User bits are expected too because Qt reports
    // them for the user running the test, who owns the file.
    EXPECT_EQ(QFile::permissions(path("Z50.EXE")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                       QFileDevice::WriteUser | QFileDevice::ExeUser);
}

TEST_F(UpdateExe, ExecutableThatStaysInUseFailsTheRunButNotTheOthers)
{
    write("Z50.EXE", "old50");
    write("ZAVEX10.EXE", "old10");
    write("NOVY.EXE", "new");
    // Another process holds Z50.EXE open for the whole run.
    QProcess holder;
    // sleep holds Z50.EXE open as its standard input until it is killed, and that happens only
    // after UpdateZEXE has returned.
    holder.setStandardInputFile(path("Z50.EXE"));
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());

    const bool updated = UpdateZEXE(path("NOVY.EXE"));
    holder.kill();
    holder.waitForFinished();

    EXPECT_FALSE(updated);
    // The held executable keeps its old content and the other one is replaced. The update file is
    // kept because the run failed.
    EXPECT_EQ(tree(), expected({{"Z50.EXE", "old50"}, {"ZAVEX10.EXE", "new"}, {"NOVY.EXE", "new"}}));
}

TEST_F(UpdateExe, FullDiskKeepsTheOldExecutablesAndTheUpdateFile)
{
    write("Z50.EXE", "old50");
    write("ZAVEX10.EXE", "old10");
    const QByteArray big(3 << 20, 'n');
    write("NOVY.EXE", big);
    bool updated = true;
    {
        // A 1 MiB file size limit against a 3 MiB update file; it lasts only for this block and
        // ends before the folder is read back.
        const FileSizeLimit limit(1 << 20);
        updated = UpdateZEXE(path("NOVY.EXE"));
    }
    EXPECT_FALSE(updated);
    Files want = expected({{"Z50.EXE", "old50"}, {"ZAVEX10.EXE", "old10"}});
    want[QStringLiteral("NOVY.EXE")] = big;
    // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print the 3 MiB content.
    EXPECT_TRUE(tree() == want);
}

// A FIFO, a socket or a device node as the update file or at an executable's name: nothing is
// read from it, it is not replaced, and the update file is not deleted.
TEST_F(UpdateExe, AFifoASocketOrADeviceStaysAsItIs)
{
    const std::vector<specialfiles::Special> specials = specialfiles::makeAll(root_, QStringLiteral("NOVY"));
    ASSERT_GE(specials.size(), 2u) << "a FIFO and a socket at least";
    for (const specialfiles::Special &special : specials) {
        SCOPED_TRACE(special.kind.toStdString());
        put({{"Z50.EXE", "old"}});
        // UpdateZEXE fails on the special file, the special file keeps its kind, and Z50.EXE keeps
        // its content.
        EXPECT_FALSE(UpdateZEXE(special.path));
        EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
        EXPECT_EQ(read("Z50.EXE"), QByteArray("old"));
    }
    put({{"NOVY.EXE", "new"}});
    const specialfiles::Special &first = specials.front();
    // The first special file now sits at an executable's name. The run fails, yet Z50.EXE is still
    // replaced and NOVY.EXE is kept.
    ASSERT_TRUE(QFile::rename(first.path, path("Z49.EXE")));
    EXPECT_FALSE(UpdateZEXE(path("NOVY.EXE")));
    EXPECT_EQ(specialfiles::kindOf(path("Z49.EXE")), first.kind);
    EXPECT_EQ(read("Z50.EXE"), QByteArray("new"));
    EXPECT_TRUE(exists("NOVY.EXE")) << "an update that failed keeps its file";
}

} // namespace
