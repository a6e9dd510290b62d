#pragma once
// dosbox.cfg as DOSBox reads it, and changed in place.
//
// Reading follows DOSBox: the file is a run of lines ending in LF; each line is taken without
// the blanks, tabs, form feeds and CRs around it; empty lines and lines starting with '#' or '%'
// are comments; "[name]" (up to the first ']') starts a section, names compared without regard
// to case, and a section may come back further down; "key=value" inside a section sets the key
// (without regard to case), the text around '=' trimmed and taken as it stands, quotes
// included; lines before the first section and lines without '=' set nothing. Where a key is set
// more than once, the last value counts. Nothing else is special: a byte-order mark is part of
// the first line (DOSBox does not see a section header behind one).
//
// Changing a key changes only its value on the line whose value counts; every other byte of the
// file stays as it was. A key that is not set is added as "key=value" after the last non-blank
// line of the last section of its name, a section that is missing is added at the end of the
// file, both with the file's own line end.
#include <QByteArray>
#include <QString>

#include <optional>

class TIniFile
{
public:
    // The most a dosbox.cfg may hold; a larger file is not read.
    static constexpr qint64 kMaxBytes = 1 << 20;

    explicit TIniFile(QByteArray Content = {}) : FContent(std::move(Content)) {}

    // The file's bytes; nullopt when it cannot be read: missing, not a regular file, larger than
    // kMaxBytes (EFBIG), or a read error. Error, when given, takes hostfs::InputFile's error.
    [[nodiscard]] static std::optional<TIniFile> Load(const QString &FileName, int *Error = nullptr);

    // The value that counts (Latin-1), or Default when the key is not set.
    [[nodiscard]] QString ReadString(const QString &Section, const QString &Key,
                                     const QString &Default) const;
    // Sets the key to Value (ASCII without line ends), in place or added as described above.
    void WriteString(const QString &Section, const QString &Key, const QString &Value);

    [[nodiscard]] const QByteArray &Content() const { return FContent; }
    // Replaces the file with Content() through hostfs's replace function; 0 or the errno.
    [[nodiscard]] int UpdateFile(const QString &FileName) const;

private:
    QByteArray FContent;
};

// One value of an ini file read as above; Default when the file or the key is missing.
[[nodiscard]] QString ReadIniString(const QString &FileName, const QString &Section, const QString &Key,
                                    const QString &Default);
