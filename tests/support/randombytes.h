#pragma once
// Bytes that do not compress, the same for the same seed, for archive and copy tests.
#include <QByteArray>
#include <QRandomGenerator>

inline QByteArray RandomBytes(qsizetype Size, quint32 Seed)
{
    QRandomGenerator g(Seed);
    QByteArray b(Size, Qt::Uninitialized);
    for (char &c : b)
        c = static_cast<char>(g.generate() & 0xFF);
    return b;
}
