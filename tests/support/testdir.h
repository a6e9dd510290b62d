#pragma once
// A temporary folder that lives for one test, with helpers to write and read files in it.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TestDir
{
public:
    TestDir();
    [[nodiscard]] QString path() const;                                // no trailing separator
    [[nodiscard]] QString file(const QString &name) const;             // path() + "/" + name
    QString write(const QString &name, const QByteArray &bytes) const; // creates folders, returns the path
    [[nodiscard]] QByteArray read(const QString &name) const;
    [[nodiscard]] bool exists(const QString &name) const;

private:
    QTemporaryDir dir_;
};
