// The VAT number of a list line and its parts.
#include "registers/VatNumbers.h"

#include <gtest/gtest.h>

namespace {

TEST(VatNumbers, TheFirstWordOfTheLineSplitsIntoCountryAndNumber)
{
    const struct
    {
        const char *line;
        const char *dic, *country, *number;
        bool czech;
    } cases[] = {
        {"CZ12345678\x07"
         "Firma s.r.o.",
         "CZ12345678", "CZ", "12345678", true},
        {" cz12345678 Firma", "CZ12345678", "CZ", "12345678", true},
        {"\t\x07 de123456789\x07x", "DE123456789", "DE", "123456789", false},
        {"CZ 12345678", "CZ", "CZ", "", true}, // a blank inside ends the number
        {"DE", "DE", "DE", "", false},
        {"C", "C", "C", "", false},
        {"", "", "", "", false},
        {" \x07 ", "", "", "", false},
        {"sk\xC3\xBA\x31", "SK\xC3\x9A\x31", "SK", "\xC3\x9A\x31", false},
    };
    // ExtractDIC skips leading blanks, tabs and \x07, then takes the first word and upper-cases
    // it. A blank or \x07 ends the word. ExtractStatDIC gives the first two characters ("C" alone
    // stays "C"), and ExtractNumDIC gives the rest.
    for (const auto &c : cases) {
        const QString dic = ExtractDIC(QString::fromUtf8(c.line));
        EXPECT_EQ(dic, QString::fromUtf8(c.dic)) << c.line;
        EXPECT_EQ(ExtractStatDIC(dic), QString::fromUtf8(c.country)) << c.line;
        EXPECT_EQ(ExtractNumDIC(dic), QString::fromUtf8(c.number)) << c.line;
        // IsCzechDIC is true in these cases only when the upper-cased word starts with "CZ", even
        // if no number follows.
        EXPECT_EQ(IsCzechDIC(dic), c.czech) << c.line;
    }
}

} // namespace
