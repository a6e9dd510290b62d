// Host names to text and back, DOS names for long host names, and wildcard masks.
#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "platform/hostfs_internal.h"

#include <QSet>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <cstdint>

namespace platform::hostfs::detail {

namespace {

struct Shape
{
    QByteArray name; // upper case, spaces removed, leading dots removed where DOSBox drops them
    qsizetype baseLength = 0;
    bool createShort = false;
};

// The name's bytes on disk as DOSBox takes them: the letters a-z upper-cased, every other byte
// kept (those of UTF-8 sequences too, so "Zálohy" becomes "Z\xC3\xA1LOHY"), spaces removed.
Shape shapeOf(const QString &longName)
{
    const QByteArray bytes = encodeName(longName);
    Shape s;
    s.name.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == ' ')
            s.createShort = true;
        else
            s.name.append(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    qsizetype dot = s.name.indexOf('.');
    if (dot >= 0 && s.name.size() - dot > 4) {
        qsizetype dots = 0;
        while (dots < s.name.size() && s.name[dots] == '.')
            ++dots;
        s.name.remove(0, dots);
        s.createShort = true;
        dot = s.name.indexOf('.');
    }
    s.baseLength = dot >= 0 ? dot : s.name.size();
    s.createShort = s.createShort || s.baseLength > 8;
    return s;
}

// A final dot goes, unless the name is "." or "..".
QByteArray withoutTrailingDot(QByteArray s)
{
    if (s.endsWith('.') && s != "." && s != "..")
        s.chop(1);
    return s;
}

// How a new name compares with a short name made earlier in the folder: over the stem of the
// short name or, for a longer new name, over as many bytes as the new name keeps beside a
// number of the same width. Equal means the short name counts against the new one.
int compareShortName(QByteArrayView name, QByteArrayView shortName)
{
    const qsizetype tilde = shortName.indexOf('~');
    if (tilde < 0)
        return name.compare(shortName);
    const qsizetype dot = shortName.indexOf('.', tilde);
    const qsizetype numberSize = (dot < 0 ? shortName.size() : dot) - tilde;
    const qsizetype nameDot = name.indexOf('.');
    const qsizetype base = std::min<qsizetype>(8, nameDot < 0 ? name.size() : nameDot);
    qsizetype count = tilde;
    if (base > count + numberSize)
        count = base - numberSize;
    return name.first(std::min(count, name.size()))
        .compare(shortName.first(std::min(count, shortName.size())));
}

struct Generated
{
    QByteArray shortName;
    int number;
    qsizetype order; // of making: among equal short names, the later one sorts after
};

struct GeneratedLess
{
    bool operator()(const Generated &a, const Generated &b) const
    {
        const int c = a.shortName.compare(b.shortName);
        return c < 0 || (c == 0 && a.order < b.order);
    }
};

// The short names made so far, sorted by their bytes, with access by position in logarithmic time.
using GeneratedNames =
    __gnu_pbds::tree<Generated, __gnu_pbds::null_type, GeneratedLess, __gnu_pbds::rb_tree_tag,
                     __gnu_pbds::tree_order_statistics_node_update>;

// The number for a new short name, found as DOSBox finds it: a binary search of the folder's
// short names (sorted) for one that counts, then on over the neighbours that count as well;
// the last one's number plus one. So not always the highest number plus one.
int nextNumber(QByteArrayView name, const GeneratedNames &sorted)
{
    const qsizetype size = qsizetype(sorted.size());
    qsizetype low = 0, high = size - 1;
    while (low <= high) {
        qsizetype mid = (low + high) / 2;
        auto at = sorted.find_by_order(std::size_t(mid));
        const int order = compareShortName(name, at->shortName);
        if (order > 0) {
            low = mid + 1;
        } else if (order < 0) {
            high = mid - 1;
        } else {
            int found = 0;
            do
                found = (at++)->number;
            while (at != sorted.end() && compareShortName(name, at->shortName) == 0);
            return found + 1;
        }
    }
    return 1;
}

QByteArray makeShortName(const Shape &s, GeneratedNames &sorted)
{
    const int number = nextNumber(s.name, sorted);
    const QByteArray digits = QByteArray::number(number);
    const qsizetype keep = s.baseLength + digits.size() + 1 > 8 ? 8 - digits.size() - 1 : s.baseLength;
    QByteArray out = s.name.left(keep) + '~' + digits;
    if (s.baseLength < s.name.size())
        out += s.name.mid(s.name.lastIndexOf('.'), 4);
    out.truncate(12);
    sorted.insert({out, number, qsizetype(sorted.size())});
    return out;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// '*' and '?' against name, without regard to case.
bool globMatch(QStringView name, QStringView mask)
{
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() &&
                   (mask[m] == QLatin1Char('?') || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

} // namespace

bool hasDosFormOfItsOwn(const QString &name)
{
    return !isAscii(name) || shapeOf(name).createShort;
}

bool mayBeDosName(const QString &name)
{
    return !isAscii(name) || name.contains(QLatin1Char('~'));
}

QList<QByteArray> dosNames(const QStringList &namesInDirectoryOrder)
{
    QList<QByteArray> out;
    out.reserve(namesInDirectoryOrder.size());
    GeneratedNames generated;
    QSet<QByteArray> made{".", ".."}; // DOSBox lists these two among the folder's names
    for (const QString &name : namesInDirectoryOrder) {
        Shape s = shapeOf(name);
        // A name that another one already shows as (another letter case) gets a short one.
        s.createShort = s.createShort || made.contains(withoutTrailingDot(s.name));
        out.append(withoutTrailingDot(s.createShort ? makeShortName(s, generated) : s.name));
        made.insert(out.back());
    }
    return out;
}

QString dosText(const QByteArray &dosName)
{
    if (std::all_of(dosName.begin(), dosName.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(dosName);
    return codepage::fromAnsi(dosName);
}

bool isDosName(const QString &name, const QByteArray &dosName)
{
    const QByteArray bytes = isAscii(name) ? name.toLatin1() : codepage::toAnsi(name);
    if (bytes.size() != dosName.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != dosName[i])
            return false;
    }
    return true;
}

bool matchesMask(const QString &name, const QString &mask)
{
    const bool hasDot = name.contains(QLatin1Char('.'));
    if (mask.endsWith(QLatin1String(".*")) && !hasDot)
        return globMatch(name, QStringView(mask).chopped(2));
    if (mask.endsWith(QLatin1Char('.')) && mask != QLatin1String(".") && mask != QLatin1String(".."))
        return !hasDot && globMatch(name, QStringView(mask).chopped(1));
    return globMatch(name, mask);
}

} // namespace platform::hostfs::detail

namespace platform::hostfs {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // a byte b that is not UTF-8 becomes U+DC00 + b (b >= 0x80)

// The code point of the UTF-8 sequence at p (n bytes left) and its length; length 0 when the
// bytes are no valid, shortest UTF-8 of a character.
std::pair<char32_t, int> utf8At(const unsigned char *p, qsizetype n)
{
    const unsigned c = p[0];
    int length = 0;
    char32_t cp = 0, least = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, cp = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, cp = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, cp = c & 0x07, least = 0x10000;
    }
    if (length == 0 || length > n)
        return {0, 0};
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return {0, 0};
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0, 0};
    return {cp, length};
}

void appendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.append(char(0x80 | (cp & 0x3F)));
}

} // namespace

QString decodeName(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (std::all_of(p, p + n, [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            out.append(QLatin1Char(char(p[i++])));
            continue;
        }
        const auto [cp, length] = utf8At(p + i, n - i);
        if (length == 0) {
            out.append(QChar(char16_t(kEscapeBase + p[i++])));
        } else {
            out.append(QStringView(QChar::fromUcs4(cp)));
            i += length;
        }
    }
    return out;
}

QByteArray encodeName(const QString &hostPath)
{
    const qsizetype n = hostPath.size();
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = hostPath[i].unicode();
        if (u < 0x80) {
            out.append(char(u));
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out.append(char(u - kEscapeBase));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && hostPath[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(u, hostPath[++i].unicode()));
        } else {
            appendUtf8(out, u); // a lone surrogate of another kind goes as its three bytes
        }
    }
    return out;
}

} // namespace platform::hostfs
