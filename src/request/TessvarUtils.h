#pragma once
// The request list and the way every command reads its parameters.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The lines of one request file. Keys ("KEY" of a "KEY=VALUE" line, everything before the
// first '=') compare without regard to case; the first line with a key counts.
//
// The lines are kept in one text, one after the other, with where each begins and ends: a
// request of a million lines costs its characters and 16 bytes a line, not an allocation each.
class TStringList
{
public:
    TStringList() = default;
    explicit TStringList(const QStringList &lines);
    // The lines of Text: CR, LF and CR LF end lines; a line end at the very end adds no empty line.
    [[nodiscard]] static TStringList FromText(QString Text);

    [[nodiscard]] int Count() const { return static_cast<int>(spans_.size()); }
    [[nodiscard]] QString operator[](int index) const { return Line(index).toString(); }
    // The line itself, valid while the list lives unchanged.
    [[nodiscard]] QStringView Line(int index) const
    {
        const Span &span = spans_.at(static_cast<std::size_t>(index));
        return QStringView(text_).mid(span.Start, span.Length);
    }
    [[nodiscard]] QStringList Lines() const;
    void Add(QStringView line);
    void Add(const QString &line) { Add(QStringView(line)); }
    void Clear();

    // Index of the first line whose key equals Name without regard to case; -1 when none.
    [[nodiscard]] int IndexOfName(const QString &Name) const;
    [[nodiscard]] static QString NameOf(QStringView line);  // '' for a line without '='
    [[nodiscard]] static QString ValueOf(QStringView line); // after the first '='
    // The value of the first line with that key, '' when there is none.
    [[nodiscard]] QString Values(const QString &Name) const;

    // The work folder with its trailing separator, which "{APPDIR}" in a parameter stands for;
    // the dispatcher gives a request's list the session's.
    [[nodiscard]] const QString &AppDir() const { return appDir_; }
    void SetAppDir(const QString &Dir) { appDir_ = Dir; }

private:
    struct Span
    {
        qsizetype Start;
        qsizetype Length;
    };
    QString text_;
    std::vector<Span> spans_;
    QString appDir_;
};

// The value of the first line with the key Name; without one, the line at Index (when Index > 0
// and Default is blank), else Default; "{APPDIR}" replaced by the list's work folder, trimmed.

[[nodiscard]] QString GetParametr(const TStringList &List, const QString &Name, int Index = 0,
                                  const QString &Default = QString());
// GetParametr with a key written in the code and no default.
[[nodiscard]] QString Param(const TStringList &List, const char *Key, int Index = 0);
// Whether the key is given a value that is not blank.
[[nodiscard]] bool Flag(const TStringList &List, const char *Key);
[[nodiscard]] bool IsBooleanStrTrue(const QString &S, bool Default);
