#include "platform/systeminfo.h"

#include <QFile>
#include <QStringList>

#include <cmath>
#include <sys/utsname.h>

namespace platform::systeminfo {

Kernel kernel()
{
    utsname u{};
    if (uname(&u) != 0)
        return {};
    return {true, QString::fromUtf8(u.sysname), QString::fromUtf8(u.release), QString::fromUtf8(u.machine)};
}

Processor processor()
{
    Processor info;
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return info;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty() && !info.vendor.isEmpty())
            break; // the end of the first processor's block
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("vendor_id"))
            info.vendor = value;
        else if (key == QLatin1String("model name"))
            info.name = value;
        else if (key == QLatin1String("cpu MHz"))
            info.mhz = static_cast<int>(std::lround(value.toDouble()));
        else if (key == QLatin1String("flags"))
            info.mmx = value.split(QLatin1Char(' ')).contains(QLatin1String("mmx"));
    }
    return info;
}

} // namespace platform::systeminfo
