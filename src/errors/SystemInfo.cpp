#include "errors/SystemInfo.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>

#include <cmath>
#include <sys/utsname.h>

namespace {

struct CpuInfo
{
    QString vendor;
    QString name;
    int mhz = 0;
    bool mmx = false;
};

// The fields of the first processor in /proc/cpuinfo.
CpuInfo readCpuInfo()
{
    CpuInfo info;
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

} // namespace

QString SystemLine()
{
    utsname u{};
    if (uname(&u) != 0)
        return QStringLiteral("System   : , Version: 0.0, Build: 0, \"\"");
    const QString release = QString::fromUtf8(u.release);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(release);
    return QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
        .arg(QString::fromUtf8(u.sysname), QString::fromUtf8(u.machine))
        .arg(m.captured(1).toInt())
        .arg(m.captured(2).toInt())
        .arg(m.captured(3).toInt(), 0, 16)
        .arg(release);
}

QString ProcessorLine()
{
    const CpuInfo cpu = readCpuInfo();
    return QStringLiteral("Processor: %1, %2, %3 MHz %4")
        .arg(cpu.vendor, cpu.name)
        .arg(cpu.mhz)
        .arg(cpu.mmx ? QStringLiteral("MMX") : QString());
}

int GetBPP()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

QString DisplayLine()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(0, 0);
    return QStringLiteral("Display  : %1x%2 pixels, %3 bpp")
        .arg(size.width())
        .arg(size.height())
        .arg(GetBPP());
}
