#include "inhouse/uZStrUtils.h"

#include "platform/codepage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

constexpr std::uint16_t C1_UPPER = 0x0001;
constexpr std::uint16_t C1_LOWER = 0x0002;
constexpr std::uint16_t C1_DIGIT = 0x0004;
constexpr std::uint16_t C1_ALPHA = 0x0100;

std::atomic<bool> charTypesLoaded{false};

std::array<std::uint16_t, 256> &charTypes()
{
    static std::array<std::uint16_t, 256> table{};
    return table;
}

// Filled on first use when start-up has not done it yet, once even when threads race for it.
std::once_flag charTypesOnce;

std::uint16_t charType(QChar c)
{
    std::call_once(charTypesOnce, [] {
        if (!charTypesLoaded)
            LoadCharTypes();
    });
    return charTypes()[c.unicode() & 0xFF];
}

bool isWhite(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

TCharSet::TCharSet(std::initializer_list<char16_t> chars)
{
    for (char16_t c : chars)
        if (c < 256)
            bits_.set(c);
}

TCharSet::TCharSet(const QString &chars)
{
    for (QChar c : chars)
        if (c.unicode() < 256)
            bits_.set(c.unicode());
}

bool TCharSet::contains(QChar c) const
{
    return c.unicode() < 256 && bits_.test(c.unicode());
}

bool SPartComp(const QString &Prefix, const QString &S)
{
    return S.startsWith(Prefix, Qt::CaseSensitive);
}

QString SStrTran(const QString &S, const QString &Old, const QString &New)
{
    if (Old.isEmpty())
        return S;
    QString result;
    qsizetype from = 0;
    for (qsizetype at = S.indexOf(Old, 0, Qt::CaseSensitive); at >= 0;
         at = S.indexOf(Old, from, Qt::CaseSensitive)) {
        result += QStringView(S).mid(from, at - from);
        result += New;
        from = at + Old.size();
    }
    result += QStringView(S).mid(from);
    return result;
}

QString SLeft(const QString &S, int N)
{
    return N <= 0 ? QString() : S.left(N);
}

QString SRight(const QString &S, int N)
{
    return N <= 0 ? QString() : S.right(N);
}

QString SSubstr(const QString &S, int From, int Count)
{
    if (Count < 0)
        return QString();
    if (From < 1)
        From = 1;
    if (From > S.size())
        return QString();
    return S.mid(From - 1, Count);
}

QString SSubstr(const QString &S, int From)
{
    if (From < 1)
        return S;
    if (From > S.size())
        return QString();
    return S.mid(From - 1);
}

bool SEmpty(const QString &S)
{
    for (QChar c : S)
        if (!isWhite(c))
            return false;
    return true;
}

QString STrim(const QString &S)
{
    qsizetype b = 0;
    qsizetype e = S.size();
    while (b < e && isWhite(S[b]))
        ++b;
    while (e > b && isWhite(S[e - 1]))
        --e;
    return S.mid(b, e - b);
}

QString SRTrim(const QString &S)
{
    qsizetype e = S.size();
    while (e > 0 && S[e - 1] == QLatin1Char(' '))
        --e;
    return S.left(e);
}

int SAt(const QString &Sub, const QString &S)
{
    if (Sub.isEmpty() || S.isEmpty())
        return 0;
    return static_cast<int>(S.indexOf(Sub, 0, Qt::CaseSensitive)) + 1;
}

int SAtRight(const QString &Sub, const QString &S)
{
    if (Sub.isEmpty() || S.isEmpty() || Sub.size() > S.size())
        return 0;
    return static_cast<int>(S.lastIndexOf(Sub, -1, Qt::CaseSensitive)) + 1;
}

QString SReplicate(QChar Ch, int N)
{
    return N <= 0 ? QString() : QString(N, Ch);
}

QString SPadL(const QString &S, int Len, QChar Ch)
{
    if (S.size() >= Len)
        return S;
    return QString(Len - S.size(), Ch) + S;
}

int SWordCount(const QString &S, const TCharSet &Delims)
{
    int count = 0;
    bool inWord = false;
    for (QChar c : S) {
        if (Delims.contains(c)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

int SWordPosition(int N, const QString &S, const TCharSet &Delims, bool SingleDelim, bool KeepLeadingEmpty)
{
    const int len = static_cast<int>(S.size());
    int p = 1;
    int c = 0;
    int result = 0;
    if (N <= 0)
        return 0;
    while (p <= len && c != N) {
        if (!(KeepLeadingEmpty && c == 0)) {
            if (SingleDelim) {
                if (p <= len && Delims.contains(S[p - 1]))
                    ++p;
            } else {
                while (p <= len && Delims.contains(S[p - 1]))
                    ++p;
            }
        }
        if (p <= len)
            ++c;
        if (c == N) {
            result = p;
        } else {
            while (p <= len && !Delims.contains(S[p - 1]))
                ++p;
        }
    }
    return result;
}

QString SExtractWord(int N, const QString &S, const TCharSet &Delims, bool SingleDelim, bool KeepLeadingEmpty)
{
    const int p = SWordPosition(N, S, Delims, SingleDelim, KeepLeadingEmpty);
    if (p == 0)
        return QString();
    qsizetype e = p - 1;
    while (e < S.size() && !Delims.contains(S[e]))
        ++e;
    return S.mid(p - 1, e - (p - 1));
}

// Per-character mapping, so the length never changes (as CharUpperBuffW does).
QString SUpper(const QString &S)
{
    QString r = S;
    for (QChar &c : r) {
        const QChar u = c.toUpper();
        c = u;
    }
    return r;
}

QString SUpperCase(const QString &S)
{
    return SUpper(S);
}

QString SLower(const QString &S)
{
    QString r = S;
    for (QChar &c : r) {
        const QChar l = c.toLower();
        c = l;
    }
    return r;
}

QString SplitForMaxLineLengthConvDelimit(const QString &S, int MaxLen)
{
    if (MaxLen < 1)
        MaxLen = 1;
    QString rest = S;
    QString lines;
    while (rest.size() > MaxLen) {
        const int b = SAtRight(QStringLiteral(" "), rest.left(MaxLen));
        if (b > 0) {
            lines += rest.left(b - 1) + QStringLiteral("\r\n");
            rest.remove(0, b);
        } else {
            lines += rest.left(MaxLen) + QStringLiteral("\r\n");
            rest.remove(0, MaxLen);
        }
    }
    return lines + rest;
}

void StringsToList(const QString &S, const TCharSet &Delims, QStringList *List)
{
    if (List == nullptr)
        return;
    List->clear();
    for (int i = 1;; ++i) {
        const QString word = SExtractWord(i, S, Delims, true, false);
        if (word.isEmpty())
            break;
        List->append(word);
    }
    if (List->isEmpty())
        List->append(S);
}

QString SubStr(const QString &S, int N, const QString &Delim)
{
    if (N < 0 || S.isEmpty() || Delim.isEmpty())
        return QString();
    qsizetype at = 0;
    for (int i = 0; i < N; ++i) {
        const qsizetype found = S.indexOf(Delim, at, Qt::CaseSensitive);
        if (found < 0 || found + Delim.size() >= S.size())
            return QString();
        at = found + Delim.size();
    }
    if (QStringView(S).mid(at).startsWith(Delim, Qt::CaseInsensitive))
        return QString();
    const qsizetype end = S.indexOf(Delim, at + 1, Qt::CaseSensitive);
    return end < 0 ? S.mid(at) : S.mid(at, end - at);
}

bool CharIsAlpha(QChar C)
{
    return (charType(C) & C1_ALPHA) != 0;
}
bool CharIsDigit(QChar C)
{
    return (charType(C) & C1_DIGIT) != 0;
}
bool CharIsUpper(QChar C)
{
    return (charType(C) & C1_UPPER) != 0;
}
bool CharIsLower(QChar C)
{
    return (charType(C) & C1_LOWER) != 0;
}

// Each byte of the ANSI code page is decoded on its own and classified by its Unicode properties,
// as GetStringTypeEx classifies a one-byte string.
void LoadCharTypes()
{
    auto &table = charTypes();
    const int cp = platform::codepage::ansiCodePage();
    for (int b = 0; b < 256; ++b) {
        const QString s = platform::codepage::toUnicode(QByteArray(1, static_cast<char>(b)), cp);
        std::uint16_t flags = 0;
        if (s.size() == 1) {
            const QChar c = s[0];
            if (c.isUpper())
                flags |= C1_UPPER;
            if (c.isLower())
                flags |= C1_LOWER;
            if (c.unicode() >= u'0' && c.unicode() <= u'9')
                flags |= C1_DIGIT;
            if (c.isLetter())
                flags |= C1_ALPHA;
        }
        table[static_cast<std::size_t>(b)] = flags;
    }
    charTypesLoaded = true;
}
