// dosbox.cfg read as DOSBox reads it, checked against what real DOSBox makes of the same files,
// and changed in place with every other byte kept.
#include "DosBoxTesting.h"
#include "dosbox/IniFile.h"
#include "support/testdir.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The value DOSBox took for a key, from the settings it wrote.
QString Effective(const QByteArray &Written, const char *Section, const char *Key)
{
    // Reads DOSBox's written settings with the same TIniFile; the default "(missing)" is not an
    // expected value in any case, so an absent key fails the comparison.
    return TIniFile(Written).ReadString(QString::fromLatin1(Section), QString::fromLatin1(Key),
                                        QStringLiteral("(missing)"));
}

// Looks "dosbox" up on the PATH; without it only TIniFile's own expectations are checked and the
// test ends as skipped.
bool HaveDosBox()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty();
}

TEST(IniFile, ReadsTheValueThatCountsForDosBox)
{
    // The cases pin these rules: the last assignment wins, even in a section repeated with another
    // case; section and key names ignore case; blanks and CR around key and value are dropped but
    // quotes stay; lines starting with # or % after blanks are comments; "[ sdl ]" and a header
    // after a byte-order mark name no [sdl] section; "[cpu" without its bracket is no header, so
    // [sdl] goes on; text after "]" is ignored; a line without "=" sets nothing.
    const struct
    {
        const char *name;
        QByteArray content;
        std::optional<QByteArray> expected; // nullopt: not set, DOSBox keeps "original"
    } cases[] = {
        {"plain", "[sdl]\nfullscreen=false\nwindowresolution=1024x768\n", "1024x768"},
        {"last of two", "[sdl]\nwindowresolution=800x600\nwindowresolution=1024x768\n", "1024x768"},
        {"section again",
         "[sdl]\nwindowresolution=800x600\n[cpu]\ncycles=max\n[SDL]\nwindowresolution=1280x800\n",
         "1280x800"},
        {"cases, blanks, CRLF", "[Sdl]\r\n\t WindowResolution =  1366x768 \r\n", "1366x768"},
        {"quotes stay", "[sdl]\nwindowresolution=\"640x400\"\n", "\"640x400\""},
        {"comments", "[sdl]\nwindowresolution=800x600\n#windowresolution=1x1\n  %windowresolution=2x2\n",
         "800x600"},
        {"empty last", "[sdl]\nwindowresolution=800x600\nwindowresolution=\n", ""},
        {"mark before the header", "\xEF\xBB\xBF[sdl]\nwindowresolution=800x600\n", std::nullopt},
        {"mark before a comment", "\xEF\xBB\xBF# dosbox\r\n[sdl]\r\nwindowresolution=800x600\r\n", "800x600"},
        {"autoexec", "[sdl]\nwindowresolution=800x600\n[autoexec]\nset windowresolution=1x1\necho [sdl\n",
         "800x600"},
        {"unclosed header", "[sdl]\nwindowresolution=800x600\n[cpu\nwindowresolution=1024x768\n", "1024x768"},
        {"text after the header", "[cpu]\n[sdl] sdl\nwindowresolution=800x600\n", "800x600"},
        {"blanks in the header", "[ sdl ]\nwindowresolution=800x600\n", std::nullopt},
        {"before any section", "windowresolution=800x600\n[sdl]\nfullscreen=false\n", std::nullopt},
        {"no line end", "[sdl]\nwindowresolution=800x600", "800x600"},
        {"no equals sign", "[sdl]\nwindowresolution 800x600\n", std::nullopt},
    };
    // Each case is written to its own .cfg under this folder so that DOSBox can read exactly the
    // same bytes.
    TestDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TIniFile ini(c.content);
        const QString read =
            ini.ReadString(QStringLiteral("sdl"), QStringLiteral("windowresolution"), QStringLiteral("none"));
        EXPECT_EQ(read, c.expected ? QString::fromLatin1(*c.expected) : QStringLiteral("none"));
        // Skipping per case keeps TIniFile checked on every case; the skip itself is reported once
        // after the loop.
        if (!HaveDosBox())
            continue;
        const QString conf = dir.write(QString::fromUtf8(c.name) + QStringLiteral(".cfg"), c.content);
        // Runs DOSBox on the case's file and takes the settings it wrote; empty means DOSBox
        // produced nothing to compare.
        const QByteArray written = DosBoxWrittenSettings(dir.path(), conf);
        ASSERT_FALSE(written.isEmpty()) << "DOSBox wrote no settings";
        // When TIniFile finds no value, DOSBox is expected to keep its own "original".
        EXPECT_EQ(Effective(written, "sdl", "windowresolution"),
                  c.expected ? QString::fromLatin1(*c.expected) : QStringLiteral("original"));
    }
    if (!HaveDosBox())
        TESSVAR_SKIP_FOR_MISSING("DOSBox is not installed");
}

TEST(IniFile, ChangesOnlyTheValuesThatCountAndAddsWhatIsMissing)
{
    // The cases pin how a write changes the file: only the last occurrence of a key is replaced,
    // keeping its indent, key case and the blanks and CR after an empty or blank value, while all
    // text after a non-empty value (including "; x") goes; a missing key goes after the section's
    // last key, ahead of blank lines; a missing section is appended after a blank line, with the
    // file's own line end; a header after a byte-order mark does not count, so [sdl] is added
    // again.
    const struct
    {
        const char *name;
        QByteArray content;
        QByteArray expected;
    } cases[] = {
        {"in place",
         "# mine\r\n[SDL]\r\n  FullScreen = true  \r\n\tWindowResolution=800x600\r\noutput=surface ; x\r\n"
         "[cpu]\r\ncycles=fixed 3000\r\n[autoexec]\r\nmount c .\r\n",
         "# mine\r\n[SDL]\r\n  FullScreen = false  \r\n\tWindowResolution=1290x810\r\noutput=opengl\r\n"
         "[cpu]\r\ncycles=max 50%\r\n[autoexec]\r\nmount c .\r\n"},
        {"only the last of each",
         "[sdl]\nwindowresolution=640x400\noutput=overlay\n[cpu]\ncycles=auto\n[sdl]\nwindowresolution="
         "800x600\n"
         "fullscreen=true\nfullscreen=true\n[cpu]\ncycles=max\n",
         "[sdl]\nwindowresolution=640x400\noutput=opengl\n[cpu]\ncycles=auto\n[sdl]\nwindowresolution="
         "1290x810\n"
         "fullscreen=true\nfullscreen=false\n[cpu]\ncycles=max 50%\n"},
        {"empty values", "[sdl]\nfullscreen=\noutput=   \nwindowresolution=\t\r\n[cpu]\ncycles=\n",
         "[sdl]\nfullscreen=false\noutput=opengl   \nwindowresolution=1290x810\t\r\n[cpu]\ncycles=max 50%\n"},
        {"missing keys", "[sdl]\n# window\nfullscreen=false\n\n[dosbox]\nmachine=svga_s3\n[cpu]\n\n\n",
         "[sdl]\n# window\nfullscreen=false\nwindowresolution=1290x810\noutput=opengl\n\n[dosbox]\n"
         "machine=svga_s3\n[cpu]\ncycles=max 50%\n\n\n"},
        {"missing sections, byte-order mark, CRLF",
         "\xEF\xBB\xBF# mine\r\n[dosbox]\r\nmachine=svga_s3\r\n[autoexec]\r\nmount c .\r\n",
         "\xEF\xBB\xBF# mine\r\n[dosbox]\r\nmachine=svga_s3\r\n[autoexec]\r\nmount c .\r\n\r\n[sdl]\r\n"
         "fullscreen=false\r\nwindowresolution=1290x810\r\noutput=opengl\r\n\r\n[cpu]\r\ncycles=max 50%\r\n"},
        {"a marked header is no header", "\xEF\xBB\xBF[sdl]\r\nfullscreen=true\r\n",
         "\xEF\xBB\xBF[sdl]\r\nfullscreen=true\r\n\r\n[sdl]\r\nfullscreen=false\r\n"
         "windowresolution=1290x810\r\noutput=opengl\r\n\r\n[cpu]\r\ncycles=max 50%\r\n"},
        {"no line end at the end", "[cpu]\ncycles=auto\n[sdl]",
         "[cpu]\ncycles=max 50%\n[sdl]\nfullscreen=false\nwindowresolution=1290x810\noutput=opengl\n"},
        {"empty file", "",
         "[sdl]\nfullscreen=false\nwindowresolution=1290x810\noutput=opengl\n\n[cpu]\ncycles=max 50%\n"},
    };
    TestDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TIniFile ini(c.content);
        // The order of the writes fixes the order of added keys: fullscreen, windowresolution,
        // output in [sdl], then [cpu] with cycles.
        ini.WriteString(QStringLiteral("sdl"), QStringLiteral("fullscreen"), QStringLiteral("false"));
        ini.WriteString(QStringLiteral("sdl"), QStringLiteral("windowresolution"),
                        QStringLiteral("1290x810"));
        ini.WriteString(QStringLiteral("sdl"), QStringLiteral("output"), QStringLiteral("opengl"));
        ini.WriteString(QStringLiteral("cpu"), QStringLiteral("cycles"), QStringLiteral("max 50%"));
        EXPECT_EQ(ini.Content(), c.expected);
        if (!HaveDosBox())
            continue;
        // DOSBox reads the changed file, so each written value must be the one DOSBox actually
        // takes.
        const QString conf = dir.write(QString::fromUtf8(c.name) + QStringLiteral(".cfg"), ini.Content());
        const QByteArray written = DosBoxWrittenSettings(dir.path(), conf);
        ASSERT_FALSE(written.isEmpty()) << "DOSBox wrote no settings";
        EXPECT_EQ(Effective(written, "sdl", "fullscreen"), QStringLiteral("false"));
        EXPECT_EQ(Effective(written, "sdl", "windowresolution"), QStringLiteral("1290x810"));
        EXPECT_EQ(Effective(written, "sdl", "output"), QStringLiteral("opengl"));
        EXPECT_EQ(Effective(written, "cpu", "cycles"), QStringLiteral("max 50%"));
    }
    if (!HaveDosBox())
        TESSVAR_SKIP_FOR_MISSING("DOSBox is not installed");
}

TEST(IniFile, LoadsRegularFilesUpToTheLimitAndReplacesThemWhole)
{
    TestDir dir;
    // Load gives nothing for a missing file and for a folder.
    EXPECT_FALSE(TIniFile::Load(dir.file(QStringLiteral("missing.cfg"))).has_value());
    EXPECT_FALSE(TIniFile::Load(dir.path()).has_value());
    const QByteArray head = "[sdl]\nwindowresolution=800x600\n";
    // The padding '#' bytes form one comment line after the head, so the file is valid and exactly
    // kMaxBytes long.
    const QByteArray atLimit = head + QByteArray(TIniFile::kMaxBytes - head.size(), '#');
    ASSERT_EQ(atLimit.size(), TIniFile::kMaxBytes);
    const std::optional<TIniFile> big = TIniFile::Load(dir.write(QStringLiteral("limit.cfg"), atLimit));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->Content(), atLimit);
    // One byte over kMaxBytes is refused, and ReadIniString then falls back to its default as for
    // a missing file.
    EXPECT_FALSE(TIniFile::Load(dir.write(QStringLiteral("over.cfg"), atLimit + '\n')).has_value());
    EXPECT_EQ(ReadIniString(dir.file(QStringLiteral("over.cfg")), QStringLiteral("sdl"),
                            QStringLiteral("windowresolution"), QStringLiteral("none")),
              QStringLiteral("none"));

    const QString cfg = dir.write(QStringLiteral("DOSBOX/dosbox.cfg"), "[sdl]\r\noutput=surface\r\n");
    std::optional<TIniFile> ini = TIniFile::Load(cfg);
    ASSERT_TRUE(ini.has_value());
    ini->WriteString(QStringLiteral("sdl"), QStringLiteral("output"), QStringLiteral("overlay"));
    // UpdateFile returns 0 when the new content has replaced the file, and non-zero when the
    // target's folder does not exist.
    EXPECT_EQ(ini->UpdateFile(cfg), 0);
    EXPECT_EQ(dir.read(QStringLiteral("DOSBOX/dosbox.cfg")), QByteArray("[sdl]\r\noutput=overlay\r\n"));
    EXPECT_NE(ini->UpdateFile(dir.file(QStringLiteral("gone/dosbox.cfg"))), 0);
}

TEST(IniFile, DosBoxDefaultsKeepEveryOtherByte)
{
    if (!HaveDosBox())
        TESSVAR_SKIP_FOR_MISSING("DOSBox is not installed");
    TestDir home;
    // The defaults DOSBox writes into an empty home folder, with LF line ends as the contains
    // checks show.
    const QByteArray defaults = DosBoxWrittenSettings(home.path());
    ASSERT_TRUE(defaults.contains("\n[sdl]\n") && defaults.contains("\n[autoexec]\n"));
    TIniFile ini(defaults);
    EXPECT_EQ(ini.ReadString(QStringLiteral("sdl"), QStringLiteral("windowresolution"), {}),
              QStringLiteral("original"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("cpu"), QStringLiteral("cycles"), {}), QStringLiteral("auto"));
    ini.WriteString(QStringLiteral("sdl"), QStringLiteral("windowresolution"), QStringLiteral("1120x700"));
    ini.WriteString(QStringLiteral("cpu"), QStringLiteral("cycles"), QStringLiteral("max 90%"));
    QByteArray expected = defaults;
    // The expected file is the defaults with just these two lines replaced, so any other byte
    // changed by the writes fails the comparison.
    expected.replace("\nwindowresolution=original\n", "\nwindowresolution=1120x700\n");
    expected.replace("\ncycles=auto\n", "\ncycles=max 90%\n");
    // Guards that the replacements found their lines, otherwise the comparison below would pass on
    // unchanged content.
    ASSERT_NE(expected, defaults);
    EXPECT_EQ(ini.Content(), expected);
}

} // namespace
