// The command line, the instance caption and the paths that follow from the work folder.
#include "host/ProgramStart.h"
#include "host/Session.h"
#include "platform/gui/msgbox.h"

#include <QStringList>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Fixture that sends every message box to a hook instead of the screen, so a test compares the
// recorded boxes rather than showing dialogs.
class CommandLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each box is recorded as "caption|flags|text" and answered as if confirmed, so no test
        // blocks on a dialog.
        platform::msgbox::setHook([this](const platform::msgbox::Call &call) {
            boxes << call.caption + QLatin1Char('|') + QString::number(call.flags) + QLatin1Char('|') +
                         call.text;
            return int(platform::msgbox::IDOK);
        });
    }
    // The hook captures this, so it must be cleared here; otherwise a box shown after the fixture
    // is destroyed would write into freed memory.
    void TearDown() override { platform::msgbox::setHook({}); }

    QStringList boxes;
    // One session shared by a test's calls, so that successive DecodeParams calls build on each
    // other's values.
    TSession session;
};

// Each row is one argument and the work folder, DOS box command, config file and close flag it
// must leave. The rows show several rules. The switch letter may be either case and may follow '-'
// or '/'. The value keeps its own case. One '=' or ':' right after the letter is dropped, so
// "-P==X" keeps "=X". "-S" keeps the rest verbatim, quotes and blanks included. "-C" and "-I" both
// set the config file. "-Q" and "-U" set the close flag whatever follows them.
TEST_F(CommandLine, SwitchesAndTheirValues)
{
    const struct
    {
        const char *arg;
        const char *workDir;
        const char *dosBox;
        const char *cfg;
        bool close;
    } cases[] = {
        {"-PC:\\ZAVEX", "C:\\ZAVEX", "", "", false},
        {"-pc:\\zavex", "c:\\zavex", "", "", false},
        {"-P=C:\\ZAVEX", "C:\\ZAVEX", "", "", false},
        {"-P:C:\\ZAVEX", "C:\\ZAVEX", "", "", false},
        {"-P==X", "=X", "", "", false},
        {"-P", "", "", "", false},
        {"/P/home/u/zavex", "/home/u/zavex", "", "", false},
        {"-Sdosbox -conf \"a b.cfg\"", "", "dosbox -conf \"a b.cfg\"", "", false},
        {"-Sx", "", "x", "", false},
        {"-CDOSBOX\\other.cfg", "", "", "DOSBOX\\other.cfg", false},
        {"-i=D:\\cfg\\dosbox.cfg", "", "", "D:\\cfg\\dosbox.cfg", false},
        {"-Q", "", "", "", true},
        {"-uanything", "", "", "", true},
        {"/q", "", "", "", true},
        {"/U", "", "", "", true},
    };
    for (const auto &c : cases) {
        // A fresh session per row, so no value set by one row can satisfy or spoil the next row's
        // expectations.
        TSession one; // each switch alone
        EXPECT_TRUE(DecodeParams(one, QString::fromUtf8(c.arg))) << c.arg;
        EXPECT_EQ(one.ParamWorkDir, QString::fromUtf8(c.workDir)) << c.arg;
        EXPECT_EQ(one.ParamDosBoxCmd, QString::fromUtf8(c.dosBox)) << c.arg;
        EXPECT_EQ(one.ParamCfgFile, QString::fromUtf8(c.cfg)) << c.arg;
        EXPECT_EQ(one.CloseRequested, c.close) << c.arg;
        // boxes is not cleared inside this loop, so this also proves that no earlier row showed a
        // box.
        EXPECT_EQ(boxes, QStringList()) << c.arg;
    }
}

// Two calls on one session: the second -P replaces the first value instead of being refused or
// appended.
TEST_F(CommandLine, TheLaterValueWins)
{
    ASSERT_TRUE(DecodeParams(session, QStringLiteral("-PA")));
    ASSERT_TRUE(DecodeParams(session, QStringLiteral("-PB")));
    EXPECT_EQ(session.ParamWorkDir, QStringLiteral("B"));
}

// The list holds a missing prefix, unknown letters, an empty argument, a lone "-", "PP" without a
// prefix and "/S", which is rejected although "-Sx" is accepted above.
TEST_F(CommandLine, AnUnknownSwitchShowsItsFirstTwoCharactersUpperCased)
{
    for (const char *arg : {"-X", "x", "-help", "", "-", "/S", "PP"}) {
        boxes.clear();
        EXPECT_FALSE(DecodeParams(session, QString::fromUtf8(arg))) << arg;
        ASSERT_EQ(boxes.size(), 1) << arg;
        // The box names only the first two characters, upper-cased: "-help" gives "-H", "x" gives
        // "X" and "" gives "".
        const QString shown = QString::fromUtf8(arg).left(2).toUpper();
        // The caption is empty, so the recorded entry starts with '|' and the flags follow it.
        EXPECT_EQ(boxes[0], QStringLiteral("|16|") +
                                QString::fromUtf8("TESSVR64 byl spuštěn s neznámým parametrem: ") + shown +
                                QLatin1Char('.'));
    }
}

// Blanks are removed, ':' is dropped, each '\' or '/' becomes '-', and letter case is kept.
// Traced: "\\\\server\\share\\" has no ':' or blank, so its four separators become
// "--server-share-".
TEST(GetFormCaption, BlanksGoSeparatorsBecomeDashesColonsGo)
{
    const struct
    {
        const char *dir;
        const char *caption;
    } cases[] = {
        {"C:\\ZAVEX\\", "C-ZAVEX-"},
        {"D:\\Data Zavex\\firma 1\\", "D-DataZavex-firma1-"},
        {"D:\\", "D-"},
        {"C:/ZAVEX/", "C-ZAVEX-"},
        {"/home/u/zavex/", "-home-u-zavex-"},
        {"/home/u/za vex/", "-home-u-zavex-"},
        {"\\\\server\\share\\", "--server-share-"},
        {"c:\\zavex\\", "c-zavex-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetFormCaption(QString::fromUtf8(c.dir)), QString::fromUtf8(c.caption)) << c.dir;
}

TEST(ProgramPaths, WorkFolderConfigurationAndRequestFolder)
{
    TSession session;
    // ExeDir is the fallback work folder and already ends with its separator, so it is returned
    // unchanged.
    session.ExeDir = QStringLiteral("/opt/tessvar/");
    // In these rows, a blank or all-blank -P value gives ExeDir. A single letter "D" becomes the
    // drive root "D:\\". Any other value gains one trailing separator: '/' for the path that
    // starts with '/', and '\' for the others, even "C:/ZAVEX".
    const struct
    {
        const char *paramWorkDir;
        const char *workDir;
        const char *requestDir;
    } folders[] = {
        {"", "/opt/tessvar/", "/opt/tessvar/TESSVAR/"},
        {"  ", "/opt/tessvar/", "/opt/tessvar/TESSVAR/"},
        {"C:\\ZAVEX", "C:\\ZAVEX\\", "C:\\ZAVEX\\TESSVAR\\"},
        {"/home/u/zavex", "/home/u/zavex/", "/home/u/zavex/TESSVAR/"},
        {"D", "D:\\", "D:\\TESSVAR\\"},
        {"C:/ZAVEX", "C:/ZAVEX\\", "C:/ZAVEX\\TESSVAR\\"},
    };
    for (const auto &f : folders) {
        session.ParamWorkDir = QString::fromUtf8(f.paramWorkDir);
        EXPECT_EQ(WorkFolder(session), QString::fromUtf8(f.workDir)) << f.paramWorkDir;
        // RequestFolder is given WorkFolder's result, trailing separator included, and appends
        // "TESSVAR" plus the same kind of separator: "/home/u/zavex/" gives
        // "/home/u/zavex/TESSVAR/".
        EXPECT_EQ(RequestFolder(WorkFolder(session)), QString::fromUtf8(f.requestDir)) << f.paramWorkDir;
    }

    // An empty cfg gives the base plus "DOSBOX", a separator in the base's style and "dosbox.cfg".
    // A drive path or a path starting with '/' is taken as it is. A plain relative name such as
    // "my.cfg" is appended to the base.
    const struct
    {
        const char *base;
        const char *cfg;
        const char *path;
    } configs[] = {
        {"C:\\ZAVEX\\", "", "C:\\ZAVEX\\DOSBOX\\dosbox.cfg"},
        {"/home/u/zavex/", "", "/home/u/zavex/DOSBOX/dosbox.cfg"},
        {"C:\\ZAVEX\\", "DOSBOX\\other.cfg", "C:\\ZAVEX\\DOSBOX\\other.cfg"},
        {"C:\\ZAVEX\\", "D:\\cfg\\dosbox.cfg", "D:\\cfg\\dosbox.cfg"},
        {"C:\\ZAVEX\\", "\\cfg\\x.cfg", "C:\\ZAVEX\\\\cfg\\x.cfg"},
        {"C:\\ZAVEX\\", "\\\\srv\\x.cfg", "C:\\ZAVEX\\\\\\srv\\x.cfg"},
        {"/home/u/zavex/", "/etc/dosbox.cfg", "/etc/dosbox.cfg"},
        {"/home/u/zavex/", "my.cfg", "/home/u/zavex/my.cfg"},
    };
    for (const auto &c : configs)
        EXPECT_EQ(DosBoxConfigPath(QString::fromUtf8(c.base), QString::fromUtf8(c.cfg)),
                  QString::fromUtf8(c.path))
            << c.cfg;
}

} // namespace

namespace {

// Qt's own dialogs (GETFILE's overwrite question, its file-not-found box, the standard buttons)
// speak Czech like the rest of the program.
TEST(QtTexts, QtsOwnDialogsSpeakCzech)
{
    // LoadQtTexts fills the translator. The assertion message names the package to install when
    // the catalogue is not found.
    QTranslator texts;
    ASSERT_TRUE(LoadQtTexts(texts)) << "Qt's Czech texts are missing (qt6-translations-l10n)";
    // Checking a known string proves that the loaded catalogue is the Czech one, not merely that
    // some file loaded.
    EXPECT_EQ(texts.translate("QPlatformTheme", "Cancel"), QStringLiteral("Zrušit"));
    const QString replace = texts.translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    EXPECT_FALSE(replace.isEmpty());
    // The translated overwrite question must keep "%1", or Qt could not insert the file name into
    // it.
    EXPECT_TRUE(replace.contains(QLatin1String("%1")));
}

} // namespace
