// Code pages through lookup tables: each table is built once, on first use, from one iconv
// conversion of all 256 bytes (Kamenicky from our own list), and a whole buffer is then
// converted with one table lookup per character.
#include "platform/codepage.h"

#include "platform/environment.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <memory>
#include <mutex>

namespace platform::codepage {

namespace {

// Kamenicky (KEYBCS2): code page 437 with Czech and Slovak letters in 0x80..0xAD.
constexpr std::array<char16_t, 128> kKamenickyHigh = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D, // 0x80
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1, // 0x88
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA, // 0x90
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165, // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4, // 0xA0
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB, // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // 0xF8
};

struct Table
{
    std::array<char16_t, 256> toUnicode{};
    // Unicode -> byte; 0 marks a character the code page does not hold (U+0000 is handled apart).
    std::array<std::uint8_t, 0x10000> fromUnicode{};
};

// All 256 bytes through one iconv descriptor. A byte that the converter rejects is one the
// published mapping leaves undefined (0x81 and a few more in 1250 and 1252); Windows turns
// those into the C1 control of the same number, and so do we, so every byte round-trips.
void fillFromIconv(Table &t, const char *name)
{
    for (int b = 0; b < 256; ++b)
        t.toUnicode[b] = b < 0x80 ? char16_t(b) : char16_t(0xFFFD);
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        qWarning("codepage: iconv cannot convert from %s", name);
        return;
    }
    std::array<char, 256> in{};
    for (int b = 0; b < 256; ++b)
        in[b] = static_cast<char>(b);
    std::array<unsigned char, 512> out{};
    std::size_t done = 0;
    while (done < in.size()) {
        char *ip = in.data() + done;
        std::size_t il = in.size() - done;
        char *op = reinterpret_cast<char *>(out.data()) + 2 * done;
        std::size_t ol = out.size() - 2 * done;
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1))
            break;
        const std::size_t failed = in.size() - il;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        out[2 * failed] = static_cast<unsigned char>(failed);
        out[2 * failed + 1] = 0;
        done = failed + 1;
    }
    iconv_close(cd);
    for (int b = 0; b < 256; ++b)
        t.toUnicode[b] = char16_t(out[2 * b] | (out[2 * b + 1] << 8));
}

std::unique_ptr<Table> buildTable(int codePage)
{
    auto t = std::make_unique<Table>();
    if (codePage == 895) {
        for (int b = 0; b < 0x80; ++b)
            t->toUnicode[b] = char16_t(b);
        for (int b = 0x80; b < 256; ++b)
            t->toUnicode[b] = kKamenickyHigh[b - 0x80];
    } else {
        fillFromIconv(*t, QByteArray("CP" + QByteArray::number(codePage)).constData());
    }
    for (int b = 255; b > 0; --b) // the lowest byte wins should two bytes share a character
        if (t->toUnicode[b] != 0xFFFD)
            t->fromUnicode[t->toUnicode[b]] = static_cast<std::uint8_t>(b);
    return t;
}

constexpr std::array<int, 5> kCodePages = {1250, 1252, 852, 850, 895};

const Table *table(int codePage)
{
    static std::array<std::once_flag, kCodePages.size()> once;
    static std::array<std::unique_ptr<Table>, kCodePages.size()> tables;
    for (std::size_t i = 0; i < kCodePages.size(); ++i) {
        if (kCodePages[i] == codePage) {
            std::call_once(once[i], [i] { tables[i] = buildTable(kCodePages[i]); });
            return tables[i].get();
        }
    }
    return nullptr;
}

bool languageIn(const QByteArray &language, std::initializer_list<const char *> list)
{
    for (const char *l : list)
        if (language == l)
            return true;
    return false;
}

} // namespace

int ansiCodePageForLocale(const QByteArray &locale)
{
    // "cs_CZ.UTF-8@euro" -> "cs"
    qsizetype end = 0;
    while (end < locale.size() && locale[end] != '_' && locale[end] != '.' && locale[end] != '@' &&
           locale[end] != '-')
        ++end;
    const QByteArray language = locale.left(end).toLower();
    if (languageIn(language, {"en", "de", "fr", "es", "it", "nl", "pt", "da", "sv",  "no", "nb", "nn",
                              "fi", "is", "fo", "ga", "gd", "cy", "br", "ca", "eu",  "gl", "af", "id",
                              "ms", "sw", "rm", "lb", "fy", "oc", "co", "kl", "fil", "xh", "zu", "wa"}))
        return 1252;
    // Central European languages take 1250; languages whose Windows code page is not one of
    // ours (Cyrillic, Greek, Baltic, ...) and an unset, C or POSIX locale fall back to it too.
    return 1250;
}

namespace {

int ansiCodePageFromEnvironment()
{
    const QByteArray forced = environment::value("TESSVAR_ANSI_CODEPAGE").trimmed().toLatin1();
    if (!forced.isEmpty()) {
        bool ok = false;
        const int cp = forced.toInt(&ok);
        if (ok && isSupported(cp))
            return cp;
    }
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = environment::value(var).toLocal8Bit();
        if (!value.isEmpty())
            return ansiCodePageForLocale(value);
    }
    return 1250;
}

} // namespace

int ansiCodePage()
{
    // Derived once from the environment taken at start, again only when that is taken anew.
    static std::atomic<int> derivedFor{-1};
    static std::atomic<int> derived{1250};
    const int generation = environment::generation();
    if (derivedFor.load() != generation) {
        derived.store(ansiCodePageFromEnvironment());
        derivedFor.store(generation);
    }
    return derived.load();
}

bool isSupported(int codePage)
{
    return std::find(kCodePages.begin(), kCodePages.end(), codePage) != kCodePages.end();
}

QString toUnicode(const QByteArray &bytes, int codePage)
{
    const Table *t = table(codePage);
    if (!t)
        return QString();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (const char c : bytes)
        *o++ = QChar(t->toUnicode[static_cast<unsigned char>(c)]);
    return out;
}

const std::uint8_t *fromUnicodeTable(int codePage)
{
    const Table *t = table(codePage);
    return t ? t->fromUnicode.data() : nullptr;
}

QByteArray fromUnicode(const QString &text, int codePage)
{
    const Table *t = table(codePage);
    if (!t)
        return QByteArray();
    QByteArray out(text.size(), Qt::Uninitialized);
    char *o = out.data();
    const char16_t *p = QStringView(text).utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            continue;
        }
        // A character outside the code page becomes '?', a surrogate pair a single '?'.
        if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p))
            ++p;
        const std::uint8_t b = t->fromUnicode[u];
        *o++ = b ? static_cast<char>(b) : '?';
    }
    out.truncate(o - out.constData());
    return out;
}

} // namespace platform::codepage
