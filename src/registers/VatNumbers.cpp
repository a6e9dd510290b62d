/*
 * Takes a partner list line's VAT number and splits it into country code and number; blanks are
 * trimmed from every result.
 */
#include "registers/VatNumbers.h"

#include "inhouse/uZStrUtils.h"

QString ExtractDIC(const QString &Line)
{
    static const TCharSet delimiters{u'\x07', u' '};
    // The line is trimmed before its first word is taken, so " cz123 rest" gives "CZ123".
    return SUpper(STrim(SExtractWord(1, STrim(Line), delimiters)));
}

QString ExtractStatDIC(const QString &Text)
{
    return SUpper(STrim(SLeft(Text, 2)));
}

QString ExtractNumDIC(const QString &Text)
{
    return STrim(SSubstr(Text, 3));
}

bool IsCzechDIC(const QString &Dic)
{
    return ExtractStatDIC(Dic) == QLatin1String("CZ");
}
