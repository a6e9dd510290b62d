// Request files as the dispatcher reads them, and the way commands read their parameters.
#include "platform/environment.h"
#include "request/RequestFile.h"
#include "request/TessvarLib.h"
#include "request/TessvarUtils.h"
#include "support/RequestBytes.h"
#include "support/testdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// Requests without a byte-order mark are read in the ANSI code page; pin it to 1250.
const bool ansiPinned = qputenv("TESSVAR_ANSI_CODEPAGE", "1250") && (platform::environment::load(), true);

// Gives the list's lines so that whole QStringLists are compared, in order and with empty lines
// kept.
QStringList Lines(const TStringList &List)
{
    return List.Lines();
}

// Builds expected lines from UTF-8 literals, so accented text in the cases reads as it is written
// in this source.
QStringList L(std::initializer_list<const char *> utf8)
{
    QStringList out;
    for (const char *s : utf8)
        out << QString::fromUtf8(s);
    return out;
}

// One request file as raw bytes and the lines the dispatcher must get from it; name labels a
// failing case.
struct DecodeCase
{
    const char *name;
    // May hold a NUL byte, so such a case gives the QByteArray its length explicitly (15) rather
    // than stopping at the first zero.
    QByteArray bytes;
    QStringList lines;
};

class RequestDecoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(RequestDecoding, GivesTheseLines)
{
    // Using the flag makes its initializer run first, so no case decodes before the ANSI code page
    // is pinned to 1250.
    ASSERT_TRUE(ansiPinned);
    EXPECT_EQ(Lines(LoadRequestList(GetParam().bytes)), GetParam().lines) << GetParam().name;
}

// Read from a file in small pieces (a size given too small makes them 16 bytes), characters and
// line ends split between pieces give the same lines.
TEST_P(RequestDecoding, GivesTheSameLinesReadInPieces)
{
    ASSERT_TRUE(ansiPinned);
    const QByteArray &bytes = GetParam().bytes;
    // Size hint 1 takes the small-piece path and the full size the other; either way the reader
    // below hands over at most 5 bytes per call.
    for (const qint64 sizeHint : {qint64(1), qint64(bytes.size())}) {
        qsizetype at = 0;
        const std::optional<TStringList> list = ReadRequestList(
            [&](char *data, qint64 size) {
                // Five bytes at most per call splits CRLF pairs and two-byte UTF-8 characters
                // across calls; once at reaches the end, n is 0 and the reading ends.
                const qint64 n = std::min<qint64>({size, 5, bytes.size() - at});
                std::copy_n(bytes.constData() + at, n, data);
                at += n;
                return n;
            },
            sizeHint);
        ASSERT_TRUE(list.has_value());
        EXPECT_EQ(Lines(*list), GetParam().lines) << GetParam().name << " size hint " << sizeHint;
    }
}

TEST(RequestReading, AFailedReadGivesNoList)
{
    // The first two reads fill all 100 bytes with 'A' and the third fails with -1, so data already
    // read must not come back as a partial list.
    int calls = 0;
    const std::optional<TStringList> list = ReadRequestList(
        [&](char *data, qint64 size) -> qint64 {
            if (++calls > 2)
                return -1;
            std::fill_n(data, size, 'A');
            return size;
        },
        100);
    EXPECT_FALSE(list.has_value());
}

// Encoded by Utf16WithMark in both byte orders, with its CRLF ends inside the UTF-16 text.
const QString Czech = QString::fromUtf8("COMMAND=WWW\r\nTEXT=Příliš žluťoučký kůň\r\n");

// The cases fix the decoding rules: CR, LF and CRLF each end a line, but LF then CR is two ends
// with an empty line between; a missing final end still gives the last line; "" gives no lines
// while one CRLF gives one empty line; a NUL ends the text in UTF-8 and UTF-16 alike; a UTF-8 mark
// is dropped; without a mark, UTF-8 bytes are read as code page 1250; and a UTF-8 character cut
// off at the end becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestDecoding,
    ::testing::Values(
        DecodeCase{"crlf", "COMMAND=X\r\nA=1\r\n", L({"COMMAND=X", "A=1"})},
        DecodeCase{"lone lf", "COMMAND=X\nA=1\n", L({"COMMAND=X", "A=1"})},
        DecodeCase{"lone cr", "COMMAND=X\rA=1\r", L({"COMMAND=X", "A=1"})},
        DecodeCase{"mixed ends, last line without end", "A\r\nB\rC\nD", L({"A", "B", "C", "D"})},
        DecodeCase{"lf cr is two ends", "A\n\rB", L({"A", "", "B"})},
        DecodeCase{"empty lines count", "A\r\n\r\nB\r\n", L({"A", "", "B"})},
        DecodeCase{"nul ends the text", QByteArray("A=1\r\nB=2\0C=3\r\n", 15), L({"A=1", "B=2"})},
        DecodeCase{"nothing", "", {}}, DecodeCase{"one end only", "\r\n", L({""})},
        DecodeCase{"utf-8 mark dropped",
                   "\xEF\xBB\xBF"
                   "COMMAND=WWW\r\nX=\xC5\xBE",
                   L({"COMMAND=WWW", "X=ž"})},
        DecodeCase{"utf-16 le", Utf16WithMark(Czech, false), L({"COMMAND=WWW", "TEXT=Příliš žluťoučký kůň"})},
        DecodeCase{"utf-16 be", Utf16WithMark(Czech, true), L({"COMMAND=WWW", "TEXT=Příliš žluťoučký kůň"})},
        DecodeCase{"utf-16 nul",
                   Utf16WithMark(QStringLiteral("A=1") + QChar(0) + QStringLiteral("B=2"), false),
                   L({"A=1"})},
        DecodeCase{"ansi 1250", "X=P\xF8\xEDli\x9A \x9Elu\x9Do\xE8k\xFD", L({"X=Příliš žluťočký"})},
        DecodeCase{"utf-8 without mark is ansi", "X=\xC5\xBE", L({"X=Ĺľ"})},
        DecodeCase{"utf-8 unfinished at the end", "\xEF\xBB\xBFX=\xC5", L({"X=\xEF\xBF\xBD"})},
        DecodeCase{"utf-8 across pieces",
                   "\xEF\xBB\xBF"
                   "COMMAND=WWW\r\nTEXT=\xC5\xBE\xC5\xBE\xC5\xBE\xC5\xBE\xC5\xBE\xC5\xBE\xC5\xBE\xC5\xBE\r\n",
                   L({"COMMAND=WWW", "TEXT=žžžžžžžž"})}));

// The key is the text before the first '=', compared without case, and the first matching line
// wins: "File=a" hides "FILE=b", "plain" has no key, and "E==x=" gives "=x=".
TEST(RequestList, KeysMatchWithoutCaseAndTheFirstCounts)
{
    const TStringList list(L({"command=renamefile", "File=a", "FILE=b", "FILE =c", "plain", "E==x="}));
    EXPECT_EQ(list.Values(QStringLiteral("COMMAND")), QStringLiteral("renamefile"));
    EXPECT_EQ(list.Values(QStringLiteral("file")), QStringLiteral("a"));
    EXPECT_EQ(list.IndexOfName(QStringLiteral("FILE ")), 3); // the blank belongs to the key
    EXPECT_EQ(list.IndexOfName(QStringLiteral("plain")), -1);
    EXPECT_EQ(list.Values(QStringLiteral("E")), QStringLiteral("=x="));
}

// Case folding goes beyond ASCII, so "ČÍSLO" matches "číslo".
TEST(RequestList, NonAsciiKeysMatchWithoutCase)
{
    const TStringList list(L({"ČÍSLO=1"}));
    EXPECT_EQ(list.Values(QString::fromUtf8("číslo")), QStringLiteral("1"));
}

// One GetParametr call: the request lines, the key, the position index, the default, the folder
// that {APPDIR} stands for, and the expected text.
struct ParamCase
{
    const char *name;
    QStringList lines;
    const char *key;
    int index;
    const char *def;
    const char *appDir;
    const char *expected;
};

class GetParametrCases : public ::testing::TestWithParam<ParamCase>
{
};

TEST_P(GetParametrCases, Reads)
{
    const ParamCase &c = GetParam();
    TStringList list(c.lines);
    // The folder given here replaces {APPDIR}; an empty one makes the placeholder vanish, as the
    // last case shows.
    list.SetAppDir(QString::fromUtf8(c.appDir));
    EXPECT_EQ(GetParametr(list, QString::fromUtf8(c.key), c.index, QString::fromUtf8(c.def)),
              QString::fromUtf8(c.expected))
        << c.name;
}

// The cases fix the order of choice: a present key wins even with an empty value; otherwise a
// non-blank default; otherwise, for an index above 0 that is in range, the whole line at that
// position, counting the COMMAND line as 0. Results are trimmed of blanks and tabs, and each
// upper-case {APPDIR} is replaced, defaults included; the backslash ending the folder is kept next
// to one that follows the placeholder.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetParametrCases,
    ::testing::Values(
        ParamCase{"key wins with an empty value", L({"COMMAND=X", "FILE="}), "FILE", 1, "x", "", ""},
        ParamCase{"default before position", L({"COMMAND=X", "A.TXT"}), "FILE", 1, "x", "", "x"},
        ParamCase{"blank default lets the position in", L({"COMMAND=X", "A.TXT"}), "FILE", 1, "  ", "",
                  "A.TXT"},
        ParamCase{"position past the end", L({"COMMAND=X", "A.TXT"}), "FILE", 2, "", "", ""},
        ParamCase{"whole line at the position", L({"COMMAND=X", "other=val"}), "FILE", 1, "", "",
                  "other=val"},
        ParamCase{"index 0 is by key only", L({"COMMAND=X", "A.TXT"}), "FILE", 0, "", "", ""},
        ParamCase{"negative index is by key only", L({"COMMAND=X", "A.TXT"}), "FILE", -1, "", "", ""},
        ParamCase{"first duplicate", L({"FILE=a", "file=b"}), "FILE", 0, "", "", "a"},
        ParamCase{"trimmed", L({"FILE= \t a b \t"}), "file", 0, "", "", "a b"},
        ParamCase{"appdir slash", L({"FILE=  {APPDIR}/DATA\\X.TXT  "}), "FILE", 0, "", "C:\\ZAVEX\\",
                  "C:\\ZAVEX\\DATA\\X.TXT"},
        ParamCase{"appdir backslash doubles", L({"FILE={APPDIR}\\X"}), "FILE", 0, "", "C:\\ZAVEX\\",
                  "C:\\ZAVEX\\\\X"},
        ParamCase{"appdir twice", L({"FILE={APPDIR}/A;{APPDIR}/B"}), "FILE", 0, "", "/w/", "/w/A;/w/B"},
        ParamCase{"appdir in a default", L({"COMMAND=X"}), "FILE", 0, "{APPDIR}/X", "/w/", "/w/X"},
        ParamCase{"lower-case placeholder stays", L({"FILE={appdir}/X"}), "FILE", 0, "", "C:\\Z\\",
                  "{appdir}/X"},
        ParamCase{"no appdir: placeholder disappears", L({"FILE={APPDIR}/X"}), "FILE", 0, "", "", "X"}));

// The table pins which texts count as true; blank text gives def, "YES" is false, and a blank
// before or after "ANO" makes it false, so the text is not trimmed.
TEST(IsBooleanStrTrue, Flags)
{
    struct
    {
        const char *text;
        bool def;
        bool expected;
    } cases[] = {{"", true, true},      {"", false, false},   {"  ", true, true}, {"a", false, true},
                 {"ano", false, true},  {"ANO", false, true}, {"1", false, true}, {"true", false, true},
                 {"no", true, false},   {"YES", true, false}, {"N", true, false}, {"0", true, false},
                 {" ANO", true, false}, {"ANO ", true, false}};
    // Quoting the text in the failure message makes leading and trailing blanks visible.
    for (const auto &c : cases)
        EXPECT_EQ(IsBooleanStrTrue(QString::fromUtf8(c.text), c.def), c.expected) << '"' << c.text << '"';
}

// A flag is set only by a keyed value that is not blank after {APPDIR} is replaced.
TEST(Flag, IsSetByAValueThatIsNotBlank)
{
    TStringList list(L({"COMMAND=ZIP", "A=x", "B= \t ", "C=", "{APPDIR}", "E={APPDIR}"}));
    EXPECT_TRUE(Flag(list, "a"));
    EXPECT_FALSE(Flag(list, "B"));
    EXPECT_FALSE(Flag(list, "C"));
    EXPECT_FALSE(Flag(list, "D")); // a line by position never sets a flag
    EXPECT_FALSE(Flag(list, "E")); // the placeholder of an empty work folder
    // Once a folder is set, "E={APPDIR}" gives "/w/" and turns the flag on; Param by position 4
    // reads the bare "{APPDIR}" line and replaces it as well.
    list.SetAppDir(QStringLiteral("/w/"));
    EXPECT_TRUE(Flag(list, "E"));
    EXPECT_EQ(Param(list, "E"), QStringLiteral("/w/"));
    EXPECT_EQ(Param(list, "D", 4), QStringLiteral("/w/"));
}

// A bare name is joined to the folder; with mustExist, only when the file is there. A name with a
// drive, a colon, a backslash or a slash comes back unchanged, and an empty name gives the folder
// unless mustExist is set.
TEST(CompleteFileName, TakesBareNamesInTheFolder)
{
    TestDir dir;
    // Only X.TXT exists, so a must-exist Y.TXT stays bare while a must-exist X.TXT gets the
    // folder.
    dir.write(QStringLiteral("X.TXT"), "x");
    const QString folder = dir.path() + QLatin1Char('/');
    struct
    {
        QString name;
        bool mustExist;
        QString expected;
    } cases[] = {
        {QStringLiteral("X.TXT"), true, folder + QStringLiteral("X.TXT")},
        {QStringLiteral("Y.TXT"), true, QStringLiteral("Y.TXT")},
        {QStringLiteral("Y.TXT"), false, folder + QStringLiteral("Y.TXT")},
        {QStringLiteral("D:\\X.TXT"), false, QStringLiteral("D:\\X.TXT")},
        {QStringLiteral("D:X.TXT"), false, QStringLiteral("D:X.TXT")},
        {QStringLiteral("SUB\\X.TXT"), false, QStringLiteral("SUB\\X.TXT")},
        {QStringLiteral("/tmp/X.TXT"), false, QStringLiteral("/tmp/X.TXT")},
        {QString(), false, folder},
        {QString(), true, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompleteFileName(c.name, folder, c.mustExist), c.expected) << c.name.toStdString();
}

} // namespace
