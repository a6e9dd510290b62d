/*
 * Keeps a snapshot of the process environment, limited to the names isOurs accepts, in a hash
 * guarded by a read-write lock. load() builds the new hash without the lock and swaps it in under
 * the write lock. value(), isSet() and generation() each load first when no load has happened yet,
 * then read.
 */
#include "platform/environment.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QReadWriteLock>

#include <atomic>

namespace platform::environment {

namespace {

QReadWriteLock lock;
// Absent names stay absent, so isSet() tells a variable set to empty from one not set.
QHash<QString, QString> values; // only the variables that were set
std::atomic<int> loads{0};

bool isOurs(const QString &Name)
{
    return Name.startsWith(QLatin1String("TESSVAR_")) || Name == QLatin1String("LC_ALL") ||
           Name == QLatin1String("LC_CTYPE") || Name == QLatin1String("LANG") ||
           Name == QLatin1String("SSL_CERT_FILE") || Name == QLatin1String("SSL_CERT_DIR") ||
           Name == QLatin1String("DISPLAY") || Name == QLatin1String("WAYLAND_DISPLAY") ||
           Name == QLatin1String("QT_QPA_PLATFORM");
}

void loadOnce()
{
    if (loads.load() == 0)
        load();
}

} // namespace

void load()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> taken;
    for (const QString &name : system.keys()) {
        if (isOurs(name))
            taken.insert(name, system.value(name));
    }
    const QWriteLocker locked(&lock);
    values = std::move(taken);
    // Counted after the swap and under the write lock, so a reader that sees the new generation
    // then finds the new values.
    ++loads;
}

QString value(const char *Name)
{
    loadOnce();
    const QReadLocker locked(&lock);
    return values.value(QLatin1String(Name));
}

bool isSet(const char *Name)
{
    loadOnce();
    const QReadLocker locked(&lock);
    return values.contains(QLatin1String(Name));
}

int generation()
{
    loadOnce();
    return loads.load();
}

} // namespace platform::environment
