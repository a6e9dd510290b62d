#pragma once
// The request list and the way every command reads its parameters.
#include <QString>
#include <QStringList>

// The lines of one request file. Keys ("KEY" of a "KEY=VALUE" line, everything before the
// first '=') compare without regard to case; the first line with a key counts.
class TStringList
{
public:
    TStringList() = default;
    explicit TStringList(QStringList lines) : lines_(std::move(lines)) {}

    [[nodiscard]] int Count() const { return static_cast<int>(lines_.size()); }
    [[nodiscard]] const QString &operator[](int index) const { return lines_.at(index); }
    [[nodiscard]] const QStringList &Lines() const { return lines_; }
    void Add(const QString &line) { lines_.append(line); }
    void Clear() { lines_.clear(); }

    // Index of the first line whose key equals Name without regard to case; -1 when none.
    [[nodiscard]] int IndexOfName(const QString &Name) const;
    [[nodiscard]] static QString NameOf(const QString &line);  // '' for a line without '='
    [[nodiscard]] static QString ValueOf(const QString &line); // after the first '='
    // The value of the first line with that key, '' when there is none.
    [[nodiscard]] QString Values(const QString &Name) const;

private:
    QStringList lines_;
};

// The work folder with its trailing separator; set once at start.
extern QString AppDir;

[[nodiscard]] QString GetParametr(const TStringList &List, const QString &Name, int Index = 0,
                                  const QString &Default = QString());
[[nodiscard]] bool IsBooleanStrTrue(const QString &S, bool Default);
