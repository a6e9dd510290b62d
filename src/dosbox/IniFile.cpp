#include "dosbox/IniFile.h"

#include "platform/hostfs.h"

#include <QFile>

namespace {

QString Unquoted(const QString &Value)
{
    const QString v = Value.trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

QString ReadIniString(const QString &FileName, const QString &Section, const QString &Key,
                      const QString &Default)
{
    QFile file(platform::hostfs::toHostPath(FileName));
    if (!file.open(QIODevice::ReadOnly))
        return Default;
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            if (inSection) // only the first section of that name counts
                break;
            inSection = line.mid(1, line.size() - 2).trimmed().compare(Section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inSection && eq > 0 && line.left(eq).trimmed().compare(Key, Qt::CaseInsensitive) == 0)
            return Unquoted(line.mid(eq + 1));
    }
    return Default;
}
