/*
 * Loads a bounded dosbox.cfg into memory and answers each read or write by parsing the bytes
 * again. Parse splits the content into TLine records holding byte offsets, a kind and the index of
 * the header each line comes under; LastSetting scans those records backwards for the setting that
 * counts. ReadString slices that setting's value, and WriteString either replaces that slice in
 * place or inserts a new line or section. Because each operation parses FContent again, offsets
 * from one Parse never outlive the edit made with them. UpdateFile then writes the bytes back
 * through hostfs's replace function.
 */
#include "dosbox/IniFile.h"

#include "platform/hostfs.h"

#include <QByteArrayView>

#include <cerrno>
#include <vector>

namespace hostfs = platform::hostfs;

namespace {

// What DOSBox trims around a line, a key and a value.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n';
}

bool SameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file: its bytes from Begin to End (without the LF), the next line at Next.
struct TLine
{
    enum Kind { Other, Header, Setting };
    qsizetype Begin = 0;
    qsizetype End = 0;
    qsizetype Next = 0;
    Kind kind = Other;
    bool Blank = false;
    QByteArray Name;        // a header's section, a setting's key
    qsizetype Section = -1; // the index of the header this line comes under (a header: its own)
    // The value's byte range after trimming; meaningful only for Setting lines.
    qsizetype ValueBegin = 0;
    qsizetype ValueEnd = 0;
};

std::vector<TLine> Parse(const QByteArray &c)
{
    std::vector<TLine> lines;
    qsizetype section = -1;
    qsizetype pos = 0;
    while (pos < c.size()) {
        TLine l;
        const qsizetype lf = c.indexOf('\n', pos);
        l.Begin = pos;
        // A last line without an LF ends at the content's end, so its Next equals its End;
        // WriteString uses that to detect an unterminated last line.
        l.End = lf < 0 ? c.size() : lf;
        l.Next = lf < 0 ? c.size() : lf + 1;
        qsizetype b = l.Begin;
        qsizetype e = l.End;
        while (b < e && IsBlank(c[b]))
            ++b;
        while (e > b && IsBlank(c[e - 1]))
            --e;
        l.Blank = b == e;
        if (!l.Blank && c[b] == '[') {
            const qsizetype close = c.indexOf(']', b);
            // The ']' must lie inside the trimmed line, and text after it is ignored, so "[sdl] x"
            // still names the section sdl.
            if (close >= 0 && close < e) {
                l.kind = TLine::Header;
                l.Name = c.mid(b + 1, close - b - 1);
                section = static_cast<qsizetype>(lines.size());
            }
        } else if (!l.Blank && c[b] != '#' && c[b] != '%' && section >= 0) {
            // The first '=' splits the line, so "a=b=c" gives the key a and the value b=c.
            const qsizetype eq = c.indexOf('=', b);
            if (eq >= 0 && eq < e) {
                qsizetype keyEnd = eq;
                while (keyEnd > b && IsBlank(c[keyEnd - 1]))
                    --keyEnd;
                l.kind = TLine::Setting;
                l.Name = c.mid(b, keyEnd - b);
                l.ValueBegin = eq + 1;
                while (l.ValueBegin < e && IsBlank(c[l.ValueBegin]))
                    ++l.ValueBegin;
                l.ValueEnd = e;
            }
        }
        // LastSetting indexes lines with this value, which is always valid for a Setting because
        // settings are only recognised after a header.
        l.Section = section;
        lines.push_back(l);
        pos = l.Next;
    }
    return lines;
}

// The index of the setting whose value counts, or -1.
qsizetype LastSetting(const std::vector<TLine> &lines, QByteArrayView Section, QByteArrayView Key)
{
    // Scanning from the end returns the last assignment, the one DOSBox applies, even when the
    // section appears more than once.
    for (auto i = static_cast<qsizetype>(lines.size()) - 1; i >= 0; --i) {
        const TLine &l = lines[static_cast<std::size_t>(i)];
        if (l.kind == TLine::Setting && SameName(l.Name, Key) &&
            SameName(lines[static_cast<std::size_t>(l.Section)].Name, Section))
            return i;
    }
    return -1;
}

// The line end the file uses: that of its first line; LF when it has none.
QByteArray LineEnd(const QByteArray &c)
{
    const qsizetype lf = c.indexOf('\n');
    // The check lf > 0 keeps a file that starts with a bare LF from reading the byte before index
    // 0.
    return lf > 0 && c[lf - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

} // namespace

std::optional<TIniFile> TIniFile::Load(const QString &FileName, int *Error)
{
    int ignored = 0;
    // When Error is null, error codes go to a local variable instead, so the rest of the function
    // can write them unconditionally.
    int &error = Error != nullptr ? *Error : ignored;
    error = 0;
    hostfs::InputFile file(FileName);
    if (!file.isOpen()) {
        error = file.error();
        return std::nullopt;
    }
    // Reading up to one byte past kMaxBytes detects an oversized file without asking for its size:
    // a buffer filled to kMaxBytes+1 means the file is rejected with EFBIG.
    QByteArray bytes(kMaxBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            error = file.error();
            return std::nullopt;
        }
        // A read of 0 bytes marks end of file.
        if (n == 0)
            break;
        got += static_cast<qsizetype>(n);
    }
    if (got > kMaxBytes) {
        error = EFBIG;
        return std::nullopt;
    }
    bytes.truncate(got);
    return TIniFile(std::move(bytes));
}

QString TIniFile::ReadString(const QString &Section, const QString &Key, const QString &Default) const
{
    const std::vector<TLine> lines = Parse(FContent);
    const qsizetype i = LastSetting(lines, Section.toLatin1(), Key.toLatin1());
    if (i < 0)
        return Default;
    const TLine &l = lines[static_cast<std::size_t>(i)];
    return QString::fromLatin1(FContent.mid(l.ValueBegin, l.ValueEnd - l.ValueBegin));
}

void TIniFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    const QByteArray section = Section.toLatin1();
    const QByteArray key = Key.toLatin1();
    const QByteArray value = Value.toLatin1();
    const std::vector<TLine> lines = Parse(FContent);
    const qsizetype set = LastSetting(lines, section, key);
    if (set >= 0) {
        const TLine &l = lines[static_cast<std::size_t>(set)];
        // Only the value bytes change, so the key's spacing, any blanks after the value and the
        // line end stay; an empty value has ValueBegin equal to ValueEnd, and the new value is
        // inserted there.
        FContent.replace(l.ValueBegin, l.ValueEnd - l.ValueBegin, value);
        return;
    }
    const QByteArray eol = LineEnd(FContent);
    qsizetype header = -1;
    // The loop keeps the last header with that name, so a new key goes into the section's last
    // occurrence.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == TLine::Header && SameName(lines[i].Name, section))
            header = static_cast<qsizetype>(i);
    if (header >= 0) {
        // After the section's last line that is not blank.
        auto after = static_cast<std::size_t>(header);
        // Blank lines at the end of the section are passed over, so the new key follows the last
        // non-blank line, which may be a comment.
        for (std::size_t j = after + 1; j < lines.size() && lines[j].kind != TLine::Header; ++j)
            if (!lines[j].Blank)
                after = j;
        const TLine &l = lines[after];
        // When that line is the file's last and has no LF, a line end is put first so the new key
        // does not join it.
        QByteArray add = l.Next == l.End ? eol : QByteArray(); // the file's last line had no end
        add += key + '=' + value + eol;
        FContent.insert(l.Next, add);
        return;
    }
    QByteArray add;
    // Example: content "[a]\nx=1" gets "\n", then a blank line, giving
    // "[a]\nx=1\n\n[sdl]\nkey=val\n".
    if (!FContent.isEmpty() && !FContent.endsWith('\n'))
        add += eol;
    if (!lines.empty() && !lines.back().Blank)
        add += eol; // a blank line before the new section
    add += '[' + section + ']' + eol + key + '=' + value + eol;
    FContent.append(add);
}

int TIniFile::UpdateFile(const QString &FileName) const
{
    const hostfs::Replaced r =
        hostfs::replaceFile(FileName, [this](hostfs::OutputFile &out) { return out.write(FContent); });
    if (r.ok())
        return 0;
    // A failure reported without an errno becomes EIO, so every failure returns a non-zero code.
    return r.error != 0 ? r.error : EIO;
}

QString ReadIniString(const QString &FileName, const QString &Section, const QString &Key,
                      const QString &Default)
{
    const std::optional<TIniFile> ini = TIniFile::Load(FileName);
    // Every reason Load can fail gives the same Default.
    return ini ? ini->ReadString(Section, Key, Default) : Default;
}
