// DOS names for long host names, wildcard masks, and finding a folder entry by any of its names.
#include "platform/hostfs_internal.h"

#include <QFile>

#include <dirent.h>

#include <algorithm>

namespace platform::hostfs::detail {

namespace {

struct Upper
{
    QString text;
    bool changed = false; // spaces or characters outside ASCII were removed or replaced
};

// Upper case as DOSBox makes it, spaces removed; characters outside ASCII lose their
// diacritics or, with none, are dropped.
Upper dosUpper(const QString &name)
{
    Upper u;
    u.text.reserve(name.size());
    for (const QChar c : name) {
        QChar a = c;
        if (c.unicode() >= 0x80) {
            u.changed = true;
            const QString d = c.decomposition();
            if (d.isEmpty() || d.at(0).unicode() >= 0x80 || d.at(0).unicode() <= 0x20)
                continue;
            a = d.at(0);
        }
        if (a == QLatin1Char(' ')) {
            u.changed = true;
            continue;
        }
        u.text.append(a.unicode() >= 'a' && a.unicode() <= 'z' ? QChar(a.unicode() - 32) : a);
    }
    return u;
}

struct Shape
{
    QString name; // upper case, spaces removed, leading dots removed where DOSBox drops them
    qsizetype baseLength = 0;
    bool createShort = false;
};

Shape shapeOf(const QString &longName)
{
    const Upper u = dosUpper(longName);
    Shape s{u.text, 0, u.changed};
    qsizetype dot = s.name.indexOf(QLatin1Char('.'));
    if (dot >= 0 && s.name.size() - dot > 4) {
        while (s.name.startsWith(QLatin1Char('.')))
            s.name.remove(0, 1);
        s.createShort = true;
        dot = s.name.indexOf(QLatin1Char('.'));
    }
    s.baseLength = dot >= 0 ? dot : s.name.size();
    s.createShort = s.createShort || s.baseLength > 8;
    return s;
}

QString withoutTrailingDot(QString s)
{
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// How a new name compares with a short name made earlier in the folder: over the stem of the
// short name or, for a longer new name, over as many characters as the new name keeps beside
// a number of the same width. Equal means the short name counts against the new one.
int compareShortName(const QString &name, const QString &shortName)
{
    const qsizetype tilde = shortName.indexOf(QLatin1Char('~'));
    if (tilde < 0)
        return name.compare(shortName);
    const qsizetype dot = shortName.indexOf(QLatin1Char('.'), tilde);
    const qsizetype numberSize = (dot < 0 ? shortName.size() : dot) - tilde;
    const qsizetype nameDot = name.indexOf(QLatin1Char('.'));
    const qsizetype base = std::min<qsizetype>(8, nameDot < 0 ? name.size() : nameDot);
    qsizetype count = tilde;
    if (base > count + numberSize)
        count = base - numberSize;
    return QStringView(name).left(count).compare(QStringView(shortName).left(count));
}

struct Generated
{
    QString shortName;
    int number;
};

// The number for a new short name, found as DOSBox finds it: a binary search of the folder's
// short names (sorted) for one that counts, then on over the neighbours that count as well;
// the last one's number plus one. So not always the highest number plus one.
int nextNumber(const QString &name, const QList<Generated> &sorted)
{
    qsizetype low = 0, high = sorted.size() - 1;
    while (low <= high) {
        qsizetype mid = (low + high) / 2;
        const int order = compareShortName(name, sorted[mid].shortName);
        if (order > 0) {
            low = mid + 1;
        } else if (order < 0) {
            high = mid - 1;
        } else {
            int found = 0;
            do
                found = sorted[mid++].number;
            while (mid < sorted.size() && compareShortName(name, sorted[mid].shortName) == 0);
            return found + 1;
        }
    }
    return 1;
}

QString makeShortName(const Shape &s, QList<Generated> &sorted)
{
    const int number = nextNumber(s.name, sorted);
    const QString digits = QString::number(number);
    const qsizetype keep = s.baseLength + digits.size() + 1 > 8 ? 8 - digits.size() - 1 : s.baseLength;
    QString out = s.name.left(keep) + QLatin1Char('~') + digits;
    if (s.baseLength < s.name.size())
        out += s.name.mid(s.name.lastIndexOf(QLatin1Char('.')), 4);
    out.truncate(12);
    const auto at = std::upper_bound(sorted.begin(), sorted.end(), out,
                                     [](const QString &a, const Generated &g) { return a < g.shortName; });
    sorted.insert(at, {out, number});
    return out;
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

bool needsShortName(const QString &name)
{
    return shapeOf(name).createShort;
}

QStringList dosNames(const QStringList &namesInDirectoryOrder)
{
    QStringList out;
    out.reserve(namesInDirectoryOrder.size());
    QList<Generated> generated; // sorted by short name
    for (const QString &name : namesInDirectoryOrder) {
        const Shape s = shapeOf(name);
        out.append(withoutTrailingDot(s.createShort ? makeShortName(s, generated) : s.name));
    }
    return out;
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

QStringList listNames(const QString &hostDir)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(hostDir).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

QString findEntry(const QString &hostDir, const QString &name)
{
    const QStringList names = listNames(hostDir);
    if (names.contains(name))
        return name;
    for (const QString &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    const QStringList dos = dosNames(names);
    for (qsizetype i = 0; i < dos.size(); ++i)
        if (dos[i].compare(name, Qt::CaseInsensitive) == 0)
            return names[i];
    return QString();
}

} // namespace platform::hostfs::detail
