#pragma once
// A fixture for command routines: message boxes are answered OK and recorded, exception reports
// are recorded and closed, and a request folder lives for the test. Tables of cases give each
// case a folder of its own (useCaseFolder) and describe files as name/content pairs, "@" standing
// for that folder.
#include "errors/reportfixture.h"
#include "platform/gui/msgbox.h"
#include "request/TessvarUtils.h"
#include "support/filesizelimit.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include <map>

using Files = std::map<QString, QByteArray>;
using FileList = std::initializer_list<std::pair<const char *, const char *>>;

inline Files expected(FileList files)
{
    Files result;
    for (const auto &[name, content] : files)
        result[QString::fromUtf8(name)] = QByteArray(content);
    return result;
}

class CommandTest : public ReportTest
{
protected:
    struct Box
    {
        QString text;
        QString caption;
        unsigned flags = 0;
        bool operator==(const Box &other) const = default;
    };

    void SetUp() override
    {
        ReportTest::SetUp();
        answerWith();
        root_ = dir_.path();
        platform::msgbox::setHook([this](const platform::msgbox::Call &call) {
            boxes_.append({call.text, call.caption, call.flags});
            return int(platform::msgbox::IDOK);
        });
    }
    void TearDown() override
    {
        platform::msgbox::setHook({});
        ReportTest::TearDown();
    }

    // The request folder with its trailing separator.
    [[nodiscard]] QString requestDir() const { return root_ + QLatin1Char('/'); }
    [[nodiscard]] QString path(const char *name) const
    {
        return root_ + QLatin1Char('/') + QString::fromUtf8(name);
    }
    QString write(const char *name, const QByteArray &bytes) const
    {
        return dir_.write(QDir(dir_.path()).relativeFilePath(path(name)), bytes);
    }
    [[nodiscard]] QByteArray read(const char *name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    [[nodiscard]] bool exists(const char *name) const { return QFileInfo::exists(path(name)); }

    // Case I of a table works in a folder of its own.
    void useCaseFolder(int I)
    {
        root_ = dir_.file(QStringLiteral("case%1").arg(I));
        QDir().mkpath(root_);
        boxes_.clear();
    }
    [[nodiscard]] QString expand(const char *text) const
    {
        return QString::fromUtf8(text).replace(QLatin1Char('@'), root_);
    }
    void put(FileList files) const
    {
        for (const auto &[name, content] : files)
            write(name, QByteArray(content).replace('@', root_.toUtf8()));
    }
    static void makeReadOnly(const QString &file)
    {
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }

    // A request list: "COMMAND=..." first, then the given lines.
    [[nodiscard]] static TStringList request(std::initializer_list<QString> lines)
    {
        TStringList list;
        list.Add(QStringLiteral("COMMAND=TEST"));
        for (const QString &line : lines)
            list.Add(line);
        return list;
    }

    // The names in the folder, hidden ones included (a temporary file left behind shows).
    [[nodiscard]] QStringList entries(const QString &folder = QString()) const
    {
        return QDir(folder.isEmpty() ? root_ : folder)
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    // Every file below the folder with its content; folders end with '/'.
    [[nodiscard]] Files tree(const QString &folder) const
    {
        Files files;
        for (const QString &name : entries(folder)) {
            const QString full = folder + QLatin1Char('/') + name;
            if (QFileInfo(full).isDir()) {
                files[name + QLatin1Char('/')] = {};
                for (const auto &[inner, content] : tree(full))
                    files[name + QLatin1Char('/') + inner] = content;
            } else {
                QFile f(full);
                files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
            }
        }
        return files;
    }
    [[nodiscard]] Files tree() const { return tree(root_); }

    static Box box(const QString &text, unsigned flags = platform::msgbox::MB_OK)
    {
        return {text, QStringLiteral("TESSVAR"), flags};
    }

    TestDir dir_;
    QString root_; // the request folder, or the folder of the current case
    QList<Box> boxes_;
};
