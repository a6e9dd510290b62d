// Partner lists: read by their byte-order mark or in the ANSI code page, written back whole.
#include "registers/ListFile.h"

#include "inhouse/Exception.h"
#include "platform/environment.h"
#include "support/testdir.h"

#include <gtest/gtest.h>

namespace {

class ListFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
        platform::environment::load();
    }
    void TearDown() override
    {
        qunsetenv("TESSVAR_ANSI_CODEPAGE");
        platform::environment::load();
    }
    TestDir dir_;
};

TEST_F(ListFileTest, AListIsWrittenBackInTheEncodingItWasReadIn)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        TListEncoding encoding;
        QByteArray rewritten; // after appending "!" to each line
    } cases[] = {
        {"ANSI 1250", "CZ1 \x8A\x9A\nDE2\r\nx", TListEncoding::Ansi, "CZ1 \x8A\x9A!\r\nDE2!\r\nx!\r\n"},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "CZ1 \xC5\xA0\r",
         TListEncoding::Utf8,
         "\xEF\xBB\xBF"
         "CZ1 \xC5\xA0!\r\n"},
        {"UTF-16 LE with its mark",
         QByteArray("\xFF\xFE"
                    "A\0\r\0\n\0",
                    8),
         TListEncoding::Utf16LE,
         QByteArray("\xFF\xFE"
                    "A\0!\0\r\0\n\0",
                    10)},
        {"UTF-16 BE with its mark", QByteArray("\xFE\xFF\0A", 4), TListEncoding::Utf16BE,
         QByteArray("\xFE\xFF\0A\0!\0\r\0\n", 10)},
    };
    for (const auto &c : cases) {
        const QString file = dir_.write(QStringLiteral("LIST.TXT"), c.bytes);
        TListFile list = LoadListFile(file);
        EXPECT_EQ(list.Encoding, c.encoding) << c.what;
        for (QString &line : list.Lines)
            line += QLatin1Char('!');
        SaveListFile(file, list.Lines, list.Encoding);
        EXPECT_EQ(dir_.read(QStringLiteral("LIST.TXT")), c.rewritten) << c.what;
    }
}

TEST_F(ListFileTest, NoLinesGiveAnEmptyFileAndAMissingListRaises)
{
    const QString file = dir_.write(QStringLiteral("OUT.UCT"), "old\r\n");
    SaveListFile(file, {});
    EXPECT_TRUE(dir_.exists(QStringLiteral("OUT.UCT")));
    EXPECT_EQ(dir_.read(QStringLiteral("OUT.UCT")), QByteArray());
    EXPECT_THROW((void)LoadListFile(dir_.file(QStringLiteral("MISSING.TXT"))), EFOpenError);
}

TEST(ListFileNames, TheExtensionIsReplacedOrAdded)
{
    EXPECT_EQ(DicFileName(QStringLiteral("C:\\ZAVEX\\DIC.TXT")), QStringLiteral("C:\\ZAVEX\\DIC.DIC"));
    EXPECT_EQ(UctFileName(QStringLiteral("/tmp/a.b/LIST")), QStringLiteral("/tmp/a.b/LIST.UCT"));
    EXPECT_EQ(UctFileName(QStringLiteral("/tmp/LIST.X.TXT")), QStringLiteral("/tmp/LIST.X.UCT"));
}

} // namespace
