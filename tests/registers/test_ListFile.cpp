// Partner lists: read by their byte-order mark or in the ANSI code page, written back whole.
#include "registers/ListFile.h"

#include "inhouse/Exception.h"
#include "platform/environment.h"
#include "request/RequestFile.h"
#include "support/testdir.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

// Fixture for the list tests. Each test gets its own TestDir, and the ANSI code page is set to
// 1250 through the environment while the test runs.
class ListFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable is set first and the environment is reloaded after it, so the ANSI cases in
        // this file decode and encode with code page 1250.
        qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
        platform::environment::load();
    }
    void TearDown() override
    {
        // Unset and reload, so tests that run later see no forced code page.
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
        // Every rewritten line ends in CR LF, whether it was read with LF, a lone CR or no end at
        // all. For example, the ANSI bytes "CZ1 ..\nDE2\r\nx" give three lines, and these come
        // back as "CZ1 ..!\r\n", "DE2!\r\n" and "x!\r\n". The Unicode cases also get their mark
        // written again.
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
        // LoadListFile reports which encoding it chose, from the byte-order mark or from its
        // absence, and that value is handed back to SaveListFile unchanged.
        TListFile list = LoadListFile(file);
        EXPECT_EQ(list.Encoding, c.encoding) << c.what;
        for (QString &line : list.Lines)
            line += QLatin1Char('!');
        // The whole list is written again, not only the changed lines.
        SaveListFile(file, list.Lines, list.Encoding);
        EXPECT_EQ(dir_.read(QStringLiteral("LIST.TXT")), c.rewritten) << c.what;
    }
}

TEST_F(ListFileTest, NoLinesGiveAnEmptyFileAndAMissingListRaises)
{
    const QString file = dir_.write(QStringLiteral("OUT.UCT"), "old\r\n");
    // Called with no lines and no encoding, SaveListFile truncates the existing file to zero bytes
    // and keeps it in place.
    SaveListFile(file, {});
    EXPECT_TRUE(dir_.exists(QStringLiteral("OUT.UCT")));
    EXPECT_EQ(dir_.read(QStringLiteral("OUT.UCT")), QByteArray());
    // A list that does not exist raises EFOpenError instead of giving an empty list.
    EXPECT_THROW((void)LoadListFile(dir_.file(QStringLiteral("MISSING.TXT"))), EFOpenError);
}

// The lines of Bytes as a whole text read gives them.
QStringList WholeTextLines(const QByteArray &Bytes)
{
    // This is the reference result. The bytes are decoded in one go and then split into lines by
    // the request-file parser, and the reader must give exactly these lines.
    return ParseRequestText(DecodeWholeText(Bytes)).Lines();
}

QStringList ReadLineByLine(const QString &File)
{
    // TListReader reads the file in pieces and yields one line per Next, which returns false once
    // the file is used up.
    TListReader reader(File);
    QStringList lines;
    for (QString line; reader.Next(line);)
        lines.append(line);
    return lines;
}

// Line by line, a list reads as it does whole: also where a line end, a CR LF pair, a character
// of several bytes or a surrogate pair falls on the border between two pieces of the file, and at
// its very end.
TEST_F(ListFileTest, LineByLineAListReadsAsItDoesWhole)
{
    const struct
    {
        const char *what;
        QByteArray mark;
        std::optional<QStringEncoder::Encoding> encoding; // none: code page 1250
        int unit;                                         // bytes of one character
    } encodings[] = {{"ANSI", "", std::nullopt, 1},
                     {"UTF-8", "\xEF\xBB\xBF", QStringEncoder::Utf8, 1},
                     {"UTF-16 LE", "\xFF\xFE", QStringEncoder::Utf16LE, 2},
                     {"UTF-16 BE", "\xFE\xFF", QStringEncoder::Utf16BE, 2}};
    // The tail mixes CR LF, a lone CR, CR CR LF and LF, characters beyond ASCII, and one character
    // beyond 16 bits, which is a surrogate pair in UTF-16 and four bytes in UTF-8.
    const QString tail = QStringLiteral("\r\n\u0160\U0001F600\r\r\n\n\u00E1\r");
    const auto encode = [](const QString &Text, const auto &E) {
        if (!E.encoding)
            return Text.toLatin1(); // the filler: plain letters and line ends
        QStringEncoder encoder(*E.encoding);
        return QByteArray(encoder.encode(Text));
    };
    for (const auto &e : encodings) {
        for (int shift = -8; shift <= 8; ++shift) {
            // Filler lines up to a little before or after the first piece's end, then the tail.
            const qsizetype fillerChars = (65536 - e.mark.size() + shift * e.unit) / e.unit;
            QString filler;
            // Lines of 100 'a' plus CR LF (102 characters) are added while a whole line still
            // fits. The gap is then padded with 'b', and these letters join the tail's leading CR
            // LF to end the last filler line.
            while (filler.size() + 102 < fillerChars)
                filler += QString(100, QLatin1Char('a')) + QStringLiteral("\r\n");
            filler += QString(fillerChars - filler.size(), QLatin1Char('b'));
            QByteArray bytes = e.mark + encode(filler, e);
            if (e.encoding)
                bytes += encode(tail, e);
            else
                bytes += "\r\n\x8A\x9A\r\r\n\n\xE1\r";
            // Each file is also tried with one extra ASCII byte, or with one byte that is an
            // unfinished UTF-8 sequence or half a UTF-16 unit. This way the last line may also end
            // without a line end.
            for (const QByteArray &end : {QByteArray(), QByteArray("x"), QByteArray("\xC5")}) {
                const QByteArray file = bytes + end;
                const QString name = dir_.write(QStringLiteral("LIST.TXT"), file);
                // ASSERT stops the test at the first mismatch and reports the encoding and the
                // shift.
                ASSERT_EQ(ReadLineByLine(name), WholeTextLines(file)) << e.what << " shifted " << shift;
            }
        }
    }
    // Small files: empty, a lone CR, two LFs, a UTF-8 mark alone or twice, and one UTF-16 LE
    // character.
    for (const QByteArray &file :
         {QByteArray(), QByteArray("\r"), QByteArray("\n\n"), QByteArray("\xEF\xBB\xBF"),
          QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                     "a"),
          QByteArray("\xFF\xFE"
                     "a\0",
                     4)}) {
        const QString name = dir_.write(QStringLiteral("LIST.TXT"), file);
        // The file is printed as hex because most of these bytes do not print.
        EXPECT_EQ(ReadLineByLine(name), WholeTextLines(file)) << file.toHex().constData();
    }
}

TEST_F(ListFileTest, ALineLongerThanTheBoundRefusesTheList)
{
    // A line of exactly kMaxLine characters is still read. This holds both in the middle of the
    // file and as its last line with no line end.
    const QByteArray longest(TListReader::kMaxLine, 'x');
    const QString name = dir_.write(QStringLiteral("LIST.TXT"), "CZ1\r\n" + longest + "\r\n" + longest);
    EXPECT_EQ(ReadLineByLine(name), (QStringList{QStringLiteral("CZ1"), QString::fromLatin1(longest),
                                                 QString::fromLatin1(longest)}));
    // Also a line that never ends: the reader does not hold more of it than the bound.
    for (const QByteArray &after : {QByteArray("y\r\nDE1\r\n"), QByteArray(1 << 20, 'y')}) {
        (void)dir_.write(QStringLiteral("LIST.TXT"), "CZ1\r\n" + longest + after);
        TListReader reader(name);
        QString line;
        ASSERT_TRUE(reader.Next(line));
        try {
            (void)reader.Next(line);
            ADD_FAILURE() << "a line of more than " << TListReader::kMaxLine << " characters was read";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Seznam \"%1\" nelze přečíst celý: řádek 2 je delší než 65536 "
                                     "znaků. Soubor zůstal beze změny.")
                          .arg(name));
        }
    }
}

TEST(ListFileNames, TheExtensionIsReplacedOrAdded)
{
    // Only the extension after the last dot of the file name is replaced, for example DIC.TXT
    // becomes DIC.DIC.
    EXPECT_EQ(DicFileName(QStringLiteral("C:\\ZAVEX\\DIC.TXT")), QStringLiteral("C:\\ZAVEX\\DIC.DIC"));
    // A dot in a folder name does not count, so a name without an extension gets ".UCT" appended.
    EXPECT_EQ(UctFileName(QStringLiteral("/tmp/a.b/LIST")), QStringLiteral("/tmp/a.b/LIST.UCT"));
    // With two dots in the name, only ".TXT" is swapped, giving LIST.X.UCT.
    EXPECT_EQ(UctFileName(QStringLiteral("/tmp/LIST.X.TXT")), QStringLiteral("/tmp/LIST.X.UCT"));
}

} // namespace
