#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestDir::TestDir() : dir_(QDir::tempPath() + QStringLiteral("/tessvar-test-XXXXXX")) {}

QString TestDir::path() const
{
    return dir_.path();
}

QString TestDir::file(const QString &name) const
{
    return dir_.path() + QLatin1Char('/') + name;
}

QString TestDir::write(const QString &name, const QByteArray &bytes) const
{
    const QString full = file(name);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return full;
}

QByteArray TestDir::read(const QString &name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestDir::exists(const QString &name) const
{
    return QFileInfo::exists(file(name));
}
