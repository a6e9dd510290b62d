// Placeholder until the full module lands.
#include "platform/hostfs.h"

#include <QFileInfo>

namespace platform::hostfs {

bool fileExists(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo fi(p);
    return fi.exists() && !fi.isDir();
}

} // namespace platform::hostfs

namespace platform::hostfs {
QString toHostPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}
} // namespace platform::hostfs
