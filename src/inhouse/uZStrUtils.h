#pragma once
// xBase-style string functions: positions count from 1, lengths count UTF-16 code units, and no
// argument makes a function fail: a count or position outside the string gives an empty or a
// shortened result.
#include <QString>
#include <QStringList>

#include <bitset>
#include <initializer_list>

// A set of 8-bit delimiter characters; a character above U+00FF is never a member.
class TCharSet
{
public:
    TCharSet() = default;
    TCharSet(std::initializer_list<char16_t> chars);
    explicit TCharSet(const QString &chars);
    [[nodiscard]] bool contains(QChar c) const;

private:
    std::bitset<256> bits_;
};

[[nodiscard]] bool SPartComp(const QString &Prefix, const QString &S);
[[nodiscard]] QString SStrTran(const QString &S, const QString &Old, const QString &New);
[[nodiscard]] QString SLeft(const QString &S, int N);
[[nodiscard]] QString SRight(const QString &S, int N);
[[nodiscard]] QString SSubstr(const QString &S, int From, int Count);
[[nodiscard]] QString SSubstr(const QString &S, int From);
[[nodiscard]] bool SEmpty(const QString &S);
[[nodiscard]] QString STrim(const QString &S);
[[nodiscard]] QString SRTrim(const QString &S);
[[nodiscard]] int SAt(const QString &Sub, const QString &S);
[[nodiscard]] int SAtRight(const QString &Sub, const QString &S);
[[nodiscard]] QString SReplicate(QChar Ch, int N);
[[nodiscard]] QString SPadL(const QString &S, int Len, QChar Ch);
[[nodiscard]] int SWordCount(const QString &S, const TCharSet &Delims);
[[nodiscard]] int SWordPosition(int N, const QString &S, const TCharSet &Delims, bool SingleDelim = false,
                                bool KeepLeadingEmpty = false);
[[nodiscard]] QString SExtractWord(int N, const QString &S, const TCharSet &Delims, bool SingleDelim = false,
                                   bool KeepLeadingEmpty = false);
[[nodiscard]] QString SUpper(const QString &S);
[[nodiscard]] QString SUpperCase(const QString &S);
[[nodiscard]] QString SLower(const QString &S);
[[nodiscard]] QString SplitForMaxLineLengthConvDelimit(const QString &S, int MaxLen);
void StringsToList(const QString &S, const TCharSet &Delims, QStringList *List);
[[nodiscard]] QString SubStr(const QString &S, int N, const QString &Delim);

// Character classes of the ANSI code page, read by the character's low byte.
[[nodiscard]] bool CharIsAlpha(QChar C);
[[nodiscard]] bool CharIsDigit(QChar C);
[[nodiscard]] bool CharIsUpper(QChar C);
[[nodiscard]] bool CharIsLower(QChar C);
void LoadCharTypes();
