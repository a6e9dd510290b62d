/*
 * Tests the code page conversions in platform::codepage and the choice of the ANSI code page. The
 * parameterised EveryByte suite loads reference tables from the test data folder and checks each
 * byte in both directions and a whole buffer in one call. Table cases cover characters that a code
 * page lacks and locale names. The Environment helper changes locale variables for one scope,
 * reloading platform::environment after each change so ansiCodePage sees the new values.
 */
#include "platform/codepage.h"
#include "platform/environment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace platform::codepage;

namespace {

// "0xNN 0xUUUU" per line: byte -> Unicode, written from the published mappings.
std::map<int, char16_t> referenceTable(int codePage)
{
    QFile f(QStringLiteral(TESSVAR_TEST_DATA "/codepages/cp%1.txt").arg(codePage));
    std::map<int, char16_t> table;
    // A missing file gives an empty table, which the size assertion in the test then reports.
    if (!f.open(QIODevice::ReadOnly))
        return table;
    while (!f.atEnd()) {
        const QList<QByteArray> fields = f.readLine().simplified().split(' ');
        // Lines that do not split into exactly two fields are skipped, so blank lines add nothing.
        if (fields.size() == 2)
            table[fields[0].toInt(nullptr, 16)] = char16_t(fields[1].toUInt(nullptr, 16));
    }
    return table;
}

class EveryByte : public ::testing::TestWithParam<int>
{
};

TEST_P(EveryByte, ConvertsToThePublishedCharacterAndBack)
{
    const int cp = GetParam();
    const std::map<int, char16_t> ref = referenceTable(cp);
    // A full table has exactly 256 entries, one for every byte.
    ASSERT_EQ(ref.size(), 256u);
    for (const auto &[byte, unicode] : ref) {
        const QByteArray bytes(1, static_cast<char>(byte));
        // One byte must become exactly one character.
        EXPECT_EQ(toUnicode(bytes, cp), QString(QChar(unicode))) << "cp" << cp << " byte " << byte;
        EXPECT_EQ(fromUnicode(QString(QChar(unicode)), cp), bytes)
            << "cp" << cp << " U+" << std::hex << int(unicode);
    }
}

TEST_P(EveryByte, ConvertsAWholeBufferInOneGo)
{
    const int cp = GetParam();
    QByteArray all;
    QString expected;
    for (const auto &[byte, unicode] : referenceTable(cp)) {
        all.append(static_cast<char>(byte));
        expected.append(QChar(unicode));
    }
    // Converting the same 256 bytes twice over fails if the converter keeps state from one part of
    // the input to the next.
    const QByteArray twice = all + all; // also catches state carried from one part to the next
    EXPECT_EQ(toUnicode(twice, cp), expected + expected);
    EXPECT_EQ(fromUnicode(expected + expected, cp), twice);
}

INSTANTIATE_TEST_SUITE_P(CodePages, EveryByte, ::testing::Values(1250, 1252, 852, 850, 895),
                         [](const auto &p) { return "cp" + std::to_string(p.param); });

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    struct Case
    {
        int cp;
        QString text;
        QByteArray bytes;
    };
    // Every character that the code page lacks becomes '?', while characters it has are still
    // converted around it.
    const Case cases[] = {
        {1250, QString::fromUtf8("Kč €"), QByteArray("K\xE8 \x80")},
        {1250, QString::fromUtf8("ΩñŁ"), QByteArray("??\xA3")},
        {1252, QString::fromUtf8("čé"), QByteArray("?\xE9")},
        {852, QString::fromUtf8("€ž"), QByteArray("?\xA7")},
        {850, QString::fromUtf8("řü"), QByteArray("?\x81")},
        {895, QString::fromUtf8("Žal€"),
         QByteArray("\x92"
                    "al?")},
        // a character beyond the 16-bit range is one '?', not two
        {1250,
         QString::fromUtf8("a\xF0\x9F\x98\x80"
                           "b"),
         QByteArray("a?b")},
        // a lone surrogate half
        {852, QString(QChar(0xD800)) + QLatin1Char('x'), QByteArray("?x")},
        {895, QString(), QByteArray()},
        {1250, QString(QChar(0)) + QLatin1Char('a'), QByteArray("\0a", 2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fromUnicode(c.text, c.cp), c.bytes) << "cp" << c.cp << " " << c.text.toStdString();
}

TEST(CodePage, UnsupportedCodePageConvertsToNothing)
{
    EXPECT_FALSE(isSupported(1251));
    EXPECT_FALSE(isSupported(437));
    // An unsupported code page, or 0, gives an empty result rather than a guess.
    EXPECT_TRUE(toUnicode("abc", 1251).isEmpty());
    EXPECT_TRUE(fromUnicode(QStringLiteral("abc"), 0).isEmpty());
}

TEST(AnsiCodePage, FollowsTheLanguageOfTheLocale)
{
    // Languages that the tables list as Western give 1252; the listed Central European ones, the
    // other languages and the C, POSIX and empty locales give 1250.
    const std::pair<const char *, int> cases[] = {
        {"cs_CZ.UTF-8", 1250},
        {"sk_SK", 1250},
        {"pl_PL.ISO-8859-2", 1250},
        {"hu_HU", 1250},
        {"sl_SI", 1250},
        {"hr_HR", 1250},
        {"ro_RO.UTF-8", 1250},
        {"sr_RS@latin", 1250},
        {"en_US.UTF-8", 1252},
        {"de_DE@euro", 1252},
        {"fr_FR", 1252},
        {"nb_NO.UTF-8", 1252},
        {"fi", 1252},
        {"pt_BR", 1252},
        {"ru_RU.UTF-8", 1250},
        {"el_GR", 1250},
        {"C", 1250},
        {"POSIX", 1250},
        {"C.UTF-8", 1250},
        {"", 1250},
    };
    for (const auto &[locale, cp] : cases)
        EXPECT_EQ(ansiCodePageForLocale(locale), cp) << locale;
}

// Sets environment variables for one test and puts the old values back afterwards.
class Environment
{
public:
    // A null value unsets the variable. platform::environment is reloaded afterwards so the code
    // under test reads the new value.
    void set(const char *name, const char *value)
    {
        // Only the first change to a name records its original value, so a second set of the same
        // name is still undone back to the value from before the test.
        if (!saved_.count(name))
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
        platform::environment::load();
    }
    ~Environment()
    {
        // Puts each variable back, or unsets it if it was unset, and reloads so later tests see
        // the real environment.
        for (const auto &[name, value] : saved_)
            value ? qputenv(name.c_str(), *value) : qunsetenv(name.c_str());
        platform::environment::load();
    }

private:
    std::map<std::string, std::optional<QByteArray>> saved_;
};

TEST(AnsiCodePage, ReadsLcAllThenLcCtypeThenLangAndHonoursTheOverride)
{
    struct Case
    {
        const char *override_, *lcAll, *lcCtype, *lang;
        int cp;
    };
    // The override wins only if it names a supported code page. Otherwise LC_ALL is used, then
    // LC_CTYPE, then LANG, skipping empty ones. With nothing usable the result is 1250.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 1250},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", 1252},
        {nullptr, nullptr, "cs_CZ.UTF-8", "de_DE.UTF-8", 1250},
        {nullptr, "en_GB.UTF-8", "cs_CZ.UTF-8", "cs_CZ.UTF-8", 1252},
        {nullptr, "", "", "en_US", 1252}, // empty values say nothing
        {"1252", "cs_CZ.UTF-8", nullptr, nullptr, 1252},
        {"852", nullptr, nullptr, "en_US", 852},
        {"1251", nullptr, nullptr, "en_US", 1252}, // an unsupported override is ignored
        {"abc", nullptr, nullptr, nullptr, 1250},
    };
    for (const Case &c : cases) {
        // A fresh Environment for each case undoes the previous case, so the cases stay
        // independent.
        Environment env;
        env.set("TESSVAR_ANSI_CODEPAGE", c.override_);
        env.set("LC_ALL", c.lcAll);
        env.set("LC_CTYPE", c.lcCtype);
        env.set("LANG", c.lang);
        EXPECT_EQ(ansiCodePage(), c.cp)
            << (c.override_ ? c.override_ : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(AnsiCodePage, FromAnsiAndToAnsiUseIt)
{
    Environment env;
    // The override switches between the two calls, which shows that toAnsi and fromAnsi read the
    // current setting each time.
    env.set("TESSVAR_ANSI_CODEPAGE", "1252");
    EXPECT_EQ(toAnsi(QString::fromUtf8("é")), QByteArray("\xE9"));
    env.set("TESSVAR_ANSI_CODEPAGE", "1250");
    EXPECT_EQ(fromAnsi("\xE8"), QString::fromUtf8("č"));
}

} // namespace
