#include "errors/SystemInfo.h"

#include "platform/systeminfo.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

QString SystemLine()
{
    const platform::systeminfo::Kernel k = platform::systeminfo::kernel();
    if (!k.known)
        return QStringLiteral("System   : , Version: 0.0, Build: 0, \"\"");
    const QString &release = k.release;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(release);
    return QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
        .arg(k.sysname, k.machine)
        .arg(m.captured(1).toInt())
        .arg(m.captured(2).toInt())
        .arg(m.captured(3).toInt(), 0, 16)
        .arg(release);
}

QString ProcessorLine()
{
    const platform::systeminfo::Processor cpu = platform::systeminfo::processor();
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
