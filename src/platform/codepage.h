#pragma once
// Code pages: the system's ANSI code page and the DOS code pages that requests ask for.
// 1250, 1252, 852 and 850 go through iconv; Kamenicky (895) is our own table.
// Characters that a code page cannot hold become '?', as Windows converts them (a surrogate
// pair becomes one '?'); the bytes that 1250 and 1252 leave undefined convert to the C1 control
// of the same number, as on Windows, so that every byte survives a round trip. A code page that
// isSupported() rejects converts to an empty result.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform::codepage {

// The ANSI code page Windows would choose for the user's locale (LC_ALL / LC_CTYPE / LANG):
// 1250 for Central European languages (cs, sk, pl, hu, sl, hr, ro, ...), 1252 for Western ones,
// and 1250 when the locale says nothing (C, POSIX, unset). TESSVAR_ANSI_CODEPAGE overrides it.
[[nodiscard]] int ansiCodePage();
// The same choice for one locale name ("cs_CZ.UTF-8", "de_DE@euro", "C"), by its language code.
[[nodiscard]] int ansiCodePageForLocale(const QByteArray &locale);

[[nodiscard]] bool isSupported(int codePage); // 1250, 1252, 852, 850, 895
[[nodiscard]] QString toUnicode(const QByteArray &bytes, int codePage);
[[nodiscard]] QByteArray fromUnicode(const QString &text, int codePage);
// For converters that walk a text themselves: 65536 entries, the code page's byte for each
// character of the BMP, 0 where it has none (U+0000 itself maps to 0 too); nullptr for a code
// page that isSupported() rejects.
[[nodiscard]] const std::uint8_t *fromUnicodeTable(int codePage);

[[nodiscard]] inline QString fromAnsi(const QByteArray &bytes)
{
    return toUnicode(bytes, ansiCodePage());
}
[[nodiscard]] inline QByteArray toAnsi(const QString &text)
{
    return fromUnicode(text, ansiCodePage());
}

} // namespace platform::codepage
