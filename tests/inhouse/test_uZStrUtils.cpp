/*
 * Table-driven checks of the string helpers: substrings with clamped positions, trimming, 1-based
 * search and replacement, delimiter-separated words in three modes, case mapping that keeps the
 * length, line splitting, field extraction, and character classes taken from an ANSI code page.
 * AnsiCodePage sets the code page through an environment variable and reloads the environment and
 * then the character tables. On destruction it puts the variable back and reloads both again, so
 * later tests see the tables they started with.
 */
#include "inhouse/uZStrUtils.h"
#include "platform/environment.h"

#include <gtest/gtest.h>

namespace {

// The Czech and German cases are UTF-8 literals, so fromUtf8 keeps their letters.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const TCharSet comma{u','};

// Runs the character table of one ANSI code page for the length of a test.
class AnsiCodePage
{
public:
    // Saves the variable before overwriting it; the destructor repeats the same two reloads in the
    // same order.
    explicit AnsiCodePage(const char *codePage)
        : had_(qEnvironmentVariableIsSet("TESSVAR_ANSI_CODEPAGE")), saved_(qgetenv("TESSVAR_ANSI_CODEPAGE"))
    {
        qputenv("TESSVAR_ANSI_CODEPAGE", codePage);
        platform::environment::load();
        LoadCharTypes();
    }
    ~AnsiCodePage()
    {
        if (had_)
            qputenv("TESSVAR_ANSI_CODEPAGE", saved_);
        else
            qunsetenv("TESSVAR_ANSI_CODEPAGE");
        platform::environment::load();
        LoadCharTypes();
    }
    // Not copyable, so exactly one guard restores each saved value.
    AnsiCodePage(const AnsiCodePage &) = delete;
    AnsiCodePage &operator=(const AnsiCodePage &) = delete;

private:
    // Needed beside saved_ because qgetenv gives an empty value both for an unset variable and for
    // one set to empty; this tells the destructor which of the two to restore.
    bool had_;
    QByteArray saved_;
};

} // namespace

// Out-of-range positions and counts are clamped, never rejected. SSubstr counts from 1, so
// (abcdef, 2, 3) gives "bcd". A start below 1 acts as 1 with the count kept, so (-5, 2) is "ab". A
// count past the end stops there. SPadL pads on the left up to the length but never cuts a longer
// string.
TEST(uZStrUtils, PiecesByPositionAndCount)
{
    const QString abc = S("abc");
    const QString abcdef = S("abcdef");
    const struct
    {
        QString actual;
        const char *expected;
    } cases[] = {
        {SLeft(abc, 0), ""},
        {SLeft(abc, -2), ""},
        {SLeft(abc, 2), "ab"},
        {SLeft(abc, 5), "abc"},
        {SRight(abc, -1), ""},
        {SRight(abc, 2), "bc"},
        {SRight(abc, 5), "abc"},
        {SSubstr(abcdef, 0, 3), "abc"},
        {SSubstr(abcdef, -5, 2), "ab"},
        {SSubstr(abcdef, 2, 3), "bcd"},
        {SSubstr(abcdef, 7, 2), ""},
        {SSubstr(abcdef, 6, 9), "f"},
        {SSubstr(abcdef, 2, -1), ""},
        {SSubstr(abcdef, 2, 0), ""},
        {SSubstr(abcdef, 4), "def"},
        {SSubstr(abcdef, -3), "abcdef"},
        {SSubstr(abcdef, 7), ""},
        {SReplicate(u'-', 3), "---"},
        {SReplicate(u'-', 0), ""},
        {SReplicate(u'-', -1), ""},
        {SPadL(S("12345"), 3, u'0'), "12345"},
        {SPadL(S("7"), 3, u'0'), "007"},
        {SPadL(QString(), 2, u' '), "  "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, S(c.expected));
}

// White space here includes NUL and control characters such as \x01, but not the no-break space.
// SRTrim drops only trailing spaces: a tab at the end stops it, and leading blanks stay.
TEST(uZStrUtils, WhiteSpaceAndTrimming)
{
    EXPECT_TRUE(SEmpty(QString()));
    EXPECT_TRUE(SEmpty(S(" \t\r\n")));
    EXPECT_TRUE(SEmpty(QString(1, QChar(0))));
    EXPECT_FALSE(SEmpty(S("\xC2\xA0"))) << "a no-break space is not white space";
    EXPECT_EQ(STrim(S("\t\x01 ab c\r\n")), S("ab c"));
    EXPECT_EQ(STrim(S("\xC2\xA0x\xC2\xA0")), S("\xC2\xA0x\xC2\xA0"));
    EXPECT_EQ(SRTrim(S("ab \t")), S("ab \t"));
    EXPECT_EQ(SRTrim(S("ab  ")), S("ab"));
    EXPECT_EQ(SRTrim(S("  ab")), S("  ab"));
}

// Positions are 1-based, with 0 meaning no match, also for an empty pattern or empty text;
// matching is case-sensitive. SAtRight finds the last start even where matches overlap: "aa" in
// "aaa" gives 2. SStrTran scans left to right without revisiting what it inserted, so "aaa" gives
// "ba" and replacing "ab" by "abab" ends; an empty pattern changes nothing. SPartComp tests for a
// case-sensitive prefix.
TEST(uZStrUtils, SearchAndReplace)
{
    const struct
    {
        const char *sub, *s;
        int at, atRight;
    } positions[] = {
        {"", "abc", 0, 0},   {"a", "", 0, 0},     {"b", "abcb", 2, 4},   {"aa", "aaaa", 1, 3},
        {"aa", "aaa", 1, 2}, {"B", "abcb", 0, 0}, {"abcd", "abc", 0, 0}, {"abc", "abc", 1, 1},
    };
    for (const auto &c : positions) {
        EXPECT_EQ(SAt(S(c.sub), S(c.s)), c.at) << c.sub << " in " << c.s;
        EXPECT_EQ(SAtRight(S(c.sub), S(c.s)), c.atRight) << c.sub << " in " << c.s;
    }

    const struct
    {
        const char *s, *old, *replacement, *result;
    } replaced[] = {
        {"aaa", "aa", "b", "ba"},         {"abab", "ab", "abab", "abababab"}, {"x", "", "y", "x"},
        {"Abc abc", "abc", "-", "Abc -"}, {"a.b.c", ".", "", "abc"},
    };
    for (const auto &c : replaced)
        EXPECT_EQ(SStrTran(S(c.s), S(c.old), S(c.replacement)), S(c.result)) << c.s;

    EXPECT_TRUE(SPartComp(S(""), S("x")));
    EXPECT_TRUE(SPartComp(S("ab"), S("abc")));
    EXPECT_FALSE(SPartComp(S("ab"), S("a")));
    EXPECT_FALSE(SPartComp(S("AB"), S("abc")));
}

TEST(uZStrUtils, WordsInTheirThreeModes)
{
    // Default merges runs of delimiters. Single treats each delimiter as a separator but skips one
    // leading delimiter. KeepLeading counts the empty text before a leading delimiter as word 1.
    // Positions are 1-based and 0 when the word is missing: with Single, "a,,b" has an empty word
    // 2 at 3 and "b" as word 3 at 4, while a trailing delimiter opens no further word.
    enum Mode { Default, Single, KeepLeading };
    const struct
    {
        const char *s;
        Mode mode;
        int n;
        int position;
        const char *word;
    } cases[] = {
        {"a,,b", Default, 2, 4, "b"},  {"a,,b", Default, 3, 0, ""},    {",a", Default, 1, 2, "a"},
        {"a,,b", Single, 2, 3, ""},    {"a,,b", Single, 3, 4, "b"},    {",a", Single, 1, 2, "a"},
        {",,a", Single, 1, 2, ""},     {",,a", Single, 2, 3, "a"},     {"a,", Single, 2, 0, ""},
        {",a", KeepLeading, 1, 1, ""}, {",a", KeepLeading, 2, 2, "a"}, {"ab,cd", Default, 2, 4, "cd"},
        {"ab,cd", Default, 0, 0, ""},  {"ab,cd", Default, -1, 0, ""},  {"", Single, 1, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " word " << c.n << " mode " << c.mode);
        const bool single = c.mode == Single;
        const bool keep = c.mode == KeepLeading;
        EXPECT_EQ(SWordPosition(c.n, S(c.s), comma, single, keep), c.position);
        EXPECT_EQ(SExtractWord(c.n, S(c.s), comma, single, keep), S(c.word));
    }

    // Only non-empty words count, whether the delimiters lead, repeat or trail.
    EXPECT_EQ(SWordCount(S(",,a,,b,"), comma), 2);
    EXPECT_EQ(SWordCount(QString(), comma), 0);
    EXPECT_EQ(SWordCount(S(",,,"), comma), 0);
    // U+013B has the low byte of ';' but is no delimiter.
    EXPECT_EQ(SWordCount(S("a\xC4\xBB"
                           "b"),
                         TCharSet{u';'}),
              1);
    // The reverse holds too: a set holding U+013B does not split at ';'.
    EXPECT_EQ(SWordCount(S("a;b"), TCharSet(S("\xC4\xBB"))), 1);
}

// Letters map one to one, so the UTF-16 length never changes: ß stays ß in upper case instead of
// becoming SS, ÿ becomes Ÿ, and a lone high surrogate passes through while the letter after it
// still maps.
TEST(uZStrUtils, CaseMappingKeepsTheLength)
{
    const struct
    {
        const char *s, *upper, *lower;
    } cases[] = {
        {"Příliš žluťoučký kůň", "PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ", "příliš žluťoučký kůň"},
        {"straße", "STRAßE", "straße"},
        {"ÿ", "Ÿ", "ÿ"},
        {"12-ab", "12-AB", "12-ab"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SUpper(S(c.s)), S(c.upper)) << c.s;
        EXPECT_EQ(SUpperCase(S(c.s)), S(c.upper)) << c.s;
        EXPECT_EQ(SLower(S(c.s)), S(c.lower)) << c.s;
        EXPECT_EQ(SUpper(S(c.s)).size(), S(c.s).size());
    }
    const QString lone = QString(QChar(0xD83D)) + QLatin1Char('a'); // a lone surrogate stays
    EXPECT_EQ(SUpper(lone), QString(QChar(0xD83D)) + QLatin1Char('A'));
}

// A line longer than maxLen breaks at the last blank among its first maxLen characters, and that
// one blank becomes CR LF: "aaa bbb ccc" at 7 gives "aaa", then "bbb ccc". With no blank, the line
// is cut hard at maxLen. Of two blanks, the second starts the next line, and a leading blank
// yields an empty first line. A limit below 1 acts as 1.
TEST(uZStrUtils, SplitsLongLinesAtTheLastBlank)
{
    const QString crlf = S("\r\n");
    const struct
    {
        const char *s;
        int maxLen;
        QString result;
    } cases[] = {
        {"aaa bbb ccc", 7, S("aaa") + crlf + S("bbb ccc")},
        {"abcdefg", 3, S("abc") + crlf + S("def") + crlf + S("g")},
        {"ab  cd", 3, S("ab") + crlf + S(" cd")},
        {" abcd", 4, QString() + crlf + S("abcd")},
        {"short", 65, S("short")},
        {"", 65, QString()},
        {"abc", 0, S("a") + crlf + S("b") + crlf + S("c")}, // no endless loop below 1
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitForMaxLineLengthConvDelimit(S(c.s), c.maxLen), c.result) << c.s << " / " << c.maxLen;
}

// The list's old content is always replaced. Words are split as in Single mode, and the first
// empty word ends the list: "x;y;;z" stops before z. If the very first word is empty, the whole
// text becomes the one item, as with ";;a" or "".
TEST(uZStrUtils, StringsToListStopsAtTheFirstEmptyWord)
{
    const TCharSet semicolon{u';'};
    const struct
    {
        const char *s;
        QStringList items;
    } cases[] = {
        {"x;y;;z", {S("x"), S("y")}}, {"a", {S("a")}}, {"", {QString()}}, {";;a", {S(";;a")}},
        {";a;b", {S("a"), S("b")}},
    };
    for (const auto &c : cases) {
        QStringList list{S("old")};
        StringsToList(S(c.s), semicolon, &list);
        EXPECT_EQ(list, c.items) << c.s;
    }
    StringsToList(S("a;b"), semicolon, nullptr);
}

// Field n counts from 0 and empty fields are kept, so "a>>b" field 1 is empty. A delimiter may be
// several characters long: "aXYbXYc" field 1 is "b". A missing field or a negative n gives an
// empty string, and text without the delimiter is field 0, whole.
TEST(uZStrUtils, SubStrTakesOneField)
{
    const struct
    {
        const char *s;
        int n;
        const char *delim, *field;
    } cases[] = {
        {"red>rest", 0, ">", "red"}, {">x", 0, ">", ""},        {"abc", 0, ">", "abc"},
        {"a>b>c", 1, ">", "b"},      {"a>b>c", 2, ">", "c"},    {"a>b>", 2, ">", ""},
        {"a>b", 3, ">", ""},         {"a>>b", 1, ">", ""},      {"", 0, ">", ""},
        {"a>b", -1, ">", ""},        {"xABy", 0, "ab", "xABy"}, {"ABy", 0, "ab", ""},
        {"aXYbXYc", 1, "XY", "b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubStr(S(c.s), c.n, S(c.delim)), S(c.field)) << c.s << " field " << c.n;
}

// Classes come from the loaded code page's table, not from Unicode properties, so the same code
// point can be a letter under one page and not under another. The space and '_' are neither
// letters nor digits.
TEST(uZStrUtils, CharacterClassesFollowTheAnsiCodePage)
{
    struct Case
    {
        char16_t c;
        bool alpha, digit, upper, lower;
    };
    const AnsiCodePage cp1250("1250");
    const Case central[] = {
        {u'a', true, false, false, true},   {u'Z', true, false, true, false},
        {u'7', false, true, false, false},  {u' ', false, false, false, false},
        {u'_', false, false, false, false}, {0x00E1, true, false, false, true},
        {0x0159, true, false, true, false}, {0x010D, false, false, false, false},
        {0x00A5, true, false, true, false}, {0x00B9, true, false, false, true},
        {0x008A, true, false, true, false}, {0x00D7, false, false, false, false},
    };
    for (const Case &c : central) {
        SCOPED_TRACE(testing::Message() << "1250, U+" << std::hex << unsigned(c.c));
        EXPECT_EQ(CharIsAlpha(QChar(c.c)), c.alpha);
        EXPECT_EQ(CharIsDigit(QChar(c.c)), c.digit);
        EXPECT_EQ(CharIsUpper(QChar(c.c)), c.upper);
        EXPECT_EQ(CharIsLower(QChar(c.c)), c.lower);
    }

    // Created while cp1250 still lives. The guards unwind in reverse order: cp1252 restores 1250
    // first, and cp1250 then restores the value from before the test.
    const AnsiCodePage cp1252("1252");
    const Case western[] = {
        {0x00A5, false, false, false, false}, // the yen sign where 1250 has a capital A with ogonek
        {0x00B9, false, false, false, false}, // a superscript one where 1250 has a small a with ogonek
        {0x00E1, true, false, false, true},
    };
    for (const Case &c : western) {
        SCOPED_TRACE(testing::Message() << "1252, U+" << std::hex << unsigned(c.c));
        EXPECT_EQ(CharIsAlpha(QChar(c.c)), c.alpha);
        EXPECT_EQ(CharIsUpper(QChar(c.c)), c.upper);
        EXPECT_EQ(CharIsLower(QChar(c.c)), c.lower);
    }
}
